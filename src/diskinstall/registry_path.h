// The search paths in the registry, which every program that starts later reads. A directory is
// found in one as a whole element, without regard to case.
#pragma once

#include <string_view>

namespace qv::diskinstall {

enum path_addition : int { path_not_added = 0, path_was_there = 1, path_added = 2 };

// At the front of the user's path, and at the end of the system's.
path_addition reg_path_add_user(std::string_view directory);
path_addition reg_path_add_system(std::string_view directory);

// What remains is left in capitals. A value that could not be read or rewritten is kept as it was.
enum path_removal : int { path_not_found = 0, path_removed = 1, path_not_removed = 2 };

path_removal reg_path_remove_user(std::string_view directory);
path_removal reg_path_remove_system(std::string_view directory);

}  // namespace qv::diskinstall
