#include <quillmarsh/os.h>

#include "base/status.h"
#include "os/notify.h"
#include "platform/directory.h"
#include "platform/file.h"
#include "platform/path.h"

using namespace qv;
using platform::entry;

namespace {

constexpr std::size_t longest_tree_path = 128;
constexpr std::string_view all_names = "*.*";

os_rc create_unless_there(std::string_view path) {
    const os_rc rc = platform::create_directory(path);
    return rc == OS_ERR_ALREADY_EXISTS && platform::is_directory(path) ? OS_OK : rc;
}

std::vector<entry> removable_entries(const std::string& directory) {
    std::vector<entry> entries;
    platform::find_entries(platform::join_path(directory, all_names), entries);
    std::erase_if(entries, [](const entry& one) { return one.name.starts_with('.'); });
    return entries;
}

bool is_real_directory(const entry& one) {
    return one.is_directory && !one.is_link;
}

os_rc remove_files(const std::string& directory, os_notify_fn notify) {
    os_rc result = OS_OK;
    for (const entry& one : removable_entries(directory)) {
        const std::string path = platform::join_path(directory, one.name);
        os::tell(notify, false, OS_NOTIFY_DELETING_FILE, path);
        platform::set_attributes(path, false, false);
        if (const os_rc rc = platform::delete_file(path)) {
            result = rc;
            os::tell(notify, true, OS_NOTIFY_CANNOT_DELETE_FILE, path);
        }
    }
    return result;
}

os_rc remove_tree(const std::string& directory, os_notify_fn notify) {
    if (directory.size() + 1 + all_names.size() > longest_tree_path)
        return OS_ERR_PATH_TOO_LONG;

    // The host lets nothing be removed from a read-only directory.
    platform::set_attributes(directory, false, false);
    os_rc result = OS_OK;
    if (entry self; platform::describe(directory, self) != OS_OK || !self.is_link) {
        for (const entry& one : removable_entries(directory)) {
            if (!is_real_directory(one))
                continue;
            const os_rc rc = remove_tree(platform::join_path(directory, one.name), notify);
            if (rc == OS_ERR_PATH_TOO_LONG)
                return rc;
            result |= rc;
        }
        os::tell(notify, false, OS_NOTIFY_EMPTYING_DIRECTORY, directory);
        if (const os_rc rc = remove_files(directory, notify))
            result = rc;
    }
    if (const os_rc rc = platform::remove_directory(directory)) {
        result = rc;
        os::tell(notify, true, OS_NOTIFY_CANNOT_REMOVE_DIRECTORY, directory);
    }
    return result;
}

}  // namespace

os_rc OS_create_dir(const char* path) {
    const std::string_view whole = path;
    if (whole.size() > OS_MAX_PATH_LENGTH)
        return OS_ERR_PATH_TOO_LONG;
    if (const os_rc rc = create_unless_there(whole); rc != OS_ERR_PATH_NOT_FOUND)
        return rc;

    for (std::size_t end = 1; end < whole.size(); ++end) {
        if (!platform::is_separator(whole[end]) || whole[end - 1] == ':')
            continue;
        const os_rc rc = platform::create_directory(whole.substr(0, end));
        if (rc != OS_OK && rc != OS_ERR_ALREADY_EXISTS)
            return rc;
    }
    return create_unless_there(whole);
}

os_rc OS_remove_dir(const char* path) {
    return platform::remove_directory(path);
}

os_rc OS_remove_dir_tree(const char* path, os_notify_fn notify) {
    return remove_tree(path, notify);
}

os_rc OS_hide_directory(const char* path) {
    entry found;
    QV_TRY(platform::describe(path, found));
    return found.is_directory ? platform::set_attributes(path, false, true) : OS_FAILED;
}

int OS_is_dir(const char* path) {
    return platform::is_directory(path);
}
