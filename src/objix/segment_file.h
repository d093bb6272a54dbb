// The ram-keys and counts of a database as they were at its last save.
#pragma once

#include <optional>
#include <string_view>

#include "objix/database.h"

namespace qv::objix {

// Returns when the file is on the disk.
objix_error write_segment_file(database& db, std::string_view path, std::uint32_t save_time);

// Into a new state. The file must be that of the save at `save_time`.
objix_error load_segment_file(database& db, std::uint32_t save_time);

// Nothing when the file is missing or empty.
std::optional<std::uint32_t> time_of_segment_file(std::string_view path);

}  // namespace qv::objix
