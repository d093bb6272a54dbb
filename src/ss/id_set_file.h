// A set written to a file for sending later, as a set attachment holds it.
#pragma once

#include <cstdint>
#include <string>

#include <quillmarsh/dc_ss.h>

namespace qv::ss {

struct set_file {
    std::uint32_t mark = 0;
    os_handle handle = OS_NO_HANDLE;
    std::string path;
    bool values = false;
    os_rc status = 0;  // of the first write that failed

    // A new temporary file in "tq": 0, or 8.
    std::int32_t create(bool with_values);

    // A dc_set_inspect function whose user is the set file: appends the member, and stops the
    // inspection when the write fails.
    static int write_member(std::int32_t length, std::uint32_t word0, std::uint32_t word1,
                            std::uint32_t word2, std::uint32_t word3, std::uint32_t* value,
                            void* user);
};

// Sends the file as a set attachment on the current slot, then closes and deletes it.
std::int32_t set_send(set_file& file);

}  // namespace qv::ss
