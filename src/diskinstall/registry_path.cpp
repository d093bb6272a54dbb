/*
 * Adds a directory to the search path values in the registry and removes it again. The four public
 * functions choose the user's or the system's key and, for an addition, how the path is extended;
 * add and remove do the reading, searching and writing. No state is kept, so each call reads the
 * value afresh.
 */
#include "diskinstall/registry_path.h"

#include "base/function_ref.h"
#include "base/text.h"
#include "platform/registry.h"

namespace qv::diskinstall {
namespace {

constexpr std::string_view value_name = "path";

std::size_t find_element(const std::string& path, std::string_view directory) {
    // The separators put around both texts let only a whole element match, at the ends of the path
    // too. In "C:\DOS;C:\QV" the directory "c:\qv" is found at 7, which is also its place in the
    // bare path, because the separator added in front makes up for the one matched.
    return to_upper(';' + path + ';').find(';' + to_upper(directory) + ';');
}

path_addition add(std::string_view key, std::string_view directory,
                  function_ref<std::string(const std::string&)> extended) {
    std::string path;
    const os_rc rc = platform::read_registry(key, value_name, path);
    if (rc != OS_OK && rc != OS_ERR_FILE_NOT_FOUND)
        return path_not_added;
    if (find_element(path, directory) != path.npos)
        return path_was_there;
    return platform::write_registry(key, value_name, extended(path)) == OS_OK ? path_added
                                                                              : path_not_added;
}

path_removal remove(std::string_view key, std::string_view directory) {
    std::string path;
    // A missing value is path_not_found, which run accepts; only path_not_removed makes it fail.
    if (const os_rc rc = platform::read_registry(key, value_name, path); rc != OS_OK)
        return rc == OS_ERR_FILE_NOT_FOUND ? path_not_found : path_not_removed;
    const std::size_t at = find_element(path, directory);
    if (at == path.npos)
        return path_not_found;
    // The separator before the element goes with it; the first element takes the one after it.
    path.erase(at > 0 ? at - 1 : 0, directory.size() + 1);
    return platform::write_registry(key, value_name, to_upper(path)) == OS_OK ? path_removed
                                                                              : path_not_removed;
}

}  // namespace

path_addition reg_path_add_user(std::string_view directory) {
    return add(platform::user_environment_key, directory,
               [&](const std::string& path) { return std::string(directory) + ';' + path; });
}

path_addition reg_path_add_system(std::string_view directory) {
    return add(platform::system_environment_key, directory, [&](const std::string& path) {
        // "C:\DOS" gets a separator before the directory; an empty path and one such as "C:\DOS;"
        // do not, so no empty element arises.
        return path + (path.empty() || path.ends_with(';') ? "" : ";") + std::string(directory);
    });
}

path_removal reg_path_remove_user(std::string_view directory) {
    return remove(platform::user_environment_key, directory);
}

path_removal reg_path_remove_system(std::string_view directory) {
    return remove(platform::system_environment_key, directory);
}

}  // namespace qv::diskinstall
