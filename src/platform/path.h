// Drives, current directories, and the way from the machine's paths to the host's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host.h"

namespace qv::platform {

// No full path is longer; one that would be answers OS_ERR_PATH_TOO_LONG.
inline constexpr std::size_t max_path_length = 259;

constexpr bool is_separator(char c) {
    return c == '\\' || c == '/';
}

// Whether the text can be one name of a path, a folder's or a file's: no separator, no control
// character and none of < > : " | ? *.
bool is_valid_name(std::string_view name);

bool has_wildcards(std::string_view path);

// A path is its directory part, up to and with the last `\`, `/` or `:`, and its last name.
std::string_view directory_part(std::string_view path);
std::string_view name_part(std::string_view path);

// Puts a `\` between the two unless the directory is empty or ends in `\`, `/` or `:`.
std::string join_path(std::string_view directory, std::string_view name);

// The path from its drive's root, as in "C:\qv\qv.ini". It need not exist.
os_rc full_path(std::string_view path, std::string& full);

// A capital letter, and the full path of that drive's current directory.
char current_drive();
std::string current_directory();

// Makes the path its drive's current directory, and that drive current. "D:" names the directory
// that is current on D.
os_rc set_current_directory(std::string_view path);

bool drive_exists(char letter);

struct disk_space {
    std::uint64_t free_bytes;
    std::uint32_t allocation_unit;
};
std::optional<disk_space> space_on(char letter);

// OS_ERR_NO_VOLUME_LABEL when machine.ini gives the drive none.
os_rc volume_label(char letter, std::string& label);

// Where a path leads on the host.
struct host_location {
    std::string path;
    bool exists = false;
    descriptor creation_lock;
};

// Finds the names without regard to case. All but the last must exist.
os_rc locate(std::string_view path, host_location& location);

// The same for a caller that creates what is missing: while it holds the location, nobody else can
// create that name in another case.
os_rc locate_to_create(std::string_view path, host_location& location);

// The machine's path of a host path, if one of the drives holds it.
std::optional<std::string> path_on_machine(const std::string& host_path);

}  // namespace qv::platform
