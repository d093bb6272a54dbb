// Restoring a packed install file, with its progress and its failures told on the console.
#pragma once

#include <cstdint>
#include <string>

namespace qv::common {

enum : int {
    unpack_done = 0,
    unpack_refused = 1,  // the command's arguments, or the file's header
    unpack_no_source = 2,
    unpack_failed = 3,
    unpack_date_not_copied = 4,
};

// The target changes only when all of it has been decoded. With `consume` the source is then
// deleted, and a missing source beside an existing target is taken as unpacked before.
int unpack_file(const std::string& source, const std::string& target, bool consume);

// Shows the percentage when it has changed, and leaves the cursor at the start of that row.
void unpack_progress(const std::string& target, std::uint64_t done, std::uint64_t total);

}  // namespace qv::common
