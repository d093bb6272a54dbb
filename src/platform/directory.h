// Directories, their entries and wildcards.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include <quillmarsh/os_error.h>

namespace qv::platform {

// A link is described by what it points to.
struct entry {
    std::string name;
    bool is_directory = false;
    bool is_link = false;
    bool read_only = false;
    bool hidden = false;
    std::uint64_t size = 0;
    std::time_t last_write = 0;
};

os_rc describe(std::string_view path, entry& found);
bool exists(std::string_view path);
bool is_directory(std::string_view path);

// Leaves a link, and what it points to, alone.
os_rc set_attributes(std::string_view path, bool read_only, bool hidden);

// DOS rules, without regard to case: "*.*" and "a*." match names without a dot, and `?` may match
// nothing before a dot or the end.
bool matches_wildcards(std::string_view pattern, std::string_view name);

// The entries that match the last name of `pattern`, with their whole names and in their order
// without regard to case; never "." or "..". OS_ERR_FILE_NOT_FOUND when there is none.
os_rc find_entries(std::string_view pattern, std::vector<entry>& found);

// OS_ERR_ALREADY_EXISTS when the name is taken, OS_ERR_PATH_NOT_FOUND without a parent. An
// owner-only directory is closed to every other user of the host.
os_rc create_directory(std::string_view path, bool owner_only = false);

// Removes an empty directory, or a link to a directory.
os_rc remove_directory(std::string_view path);

}  // namespace qv::platform
