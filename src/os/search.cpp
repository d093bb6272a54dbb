#include <quillmarsh/os.h>

#include "base/text.h"
#include "os/calendar.h"
#include "os/handles.h"
#include "platform/path.h"

using namespace qv;

namespace {

std::uint32_t attributes_of(const platform::entry& found) {
    return (found.is_directory ? OS_ATTR_DIRECTORY : OS_ATTR_ARCHIVE) |
           (found.read_only ? OS_ATTR_READ_ONLY : 0) | (found.hidden ? OS_ATTR_HIDDEN : 0);
}

}  // namespace

os_rc OS_dir_find_first(const char* pattern, uint32_t mask, os_dir_entry* entry) {
    entry->mask = mask;
    entry->search = OS_NO_HANDLE;
    std::vector<platform::entry> found;
    if (platform::find_entries(pattern ? pattern : "*.*", found) != OS_OK ||
        os::add_handle(os::search(found.begin(), found.end()), entry->search) != OS_OK)
        return OS_ERR_NO_MORE_FILES;
    return OS_dir_find_next(entry);
}

os_rc OS_dir_find_next(os_dir_entry* entry) {
    os::search* const remaining = os::behind<os::search>(entry->search);
    if (!remaining)
        return OS_ERR_INVALID_FUNCTION;
    while (!remaining->empty()) {
        const platform::entry found = std::move(remaining->front());
        remaining->pop_front();
        if (!(attributes_of(found) & entry->mask))
            continue;
        fill_field(entry->name, found.name);
        entry->attributes = attributes_of(found);
        entry->last_write = os::datetime_of(platform::to_calendar(found.last_write));
        entry->size = uint32_t(found.size);
        return OS_OK;
    }
    OS_dir_find_cancel(entry);
    return OS_ERR_NO_MORE_FILES;
}

os_rc OS_dir_find_cancel(os_dir_entry* entry) {
    const os_handle handle = std::exchange(entry->search, OS_NO_HANDLE);
    if (handle == OS_NO_HANDLE)
        return OS_ERR_INVALID_FUNCTION;
    return os::close_handle<os::search>(handle);
}

int OS_prefix_file(char* path, const char* directory, char prefix, const char* extension) {
    const std::string_view folder = text_or_empty(directory);
    const std::string pattern = format("%c*.%s", prefix, extension ? extension : "*");
    std::vector<platform::entry> found;
    platform::find_entries(platform::join_path(folder, pattern), found);
    for (const platform::entry& match : found) {
        // A name or path that does not fit is passed over: cut short, it would name another file.
        const std::string whole = platform::join_path(folder, match.name);
        if (match.name.size() <= OS_ENTRY_NAME_SIZE && whole.size() <= OS_MAX_PATH_LENGTH) {
            copy_out(path, whole);
            return 0;
        }
    }
    return 1;
}
