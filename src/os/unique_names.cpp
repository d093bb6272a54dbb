#include <quillmarsh/os.h>

#include "base/status.h"
#include "base/text.h"
#include "os/handles.h"
#include "platform/clock.h"
#include "platform/directory.h"
#include "platform/file.h"
#include "platform/path.h"

using namespace qv;
using platform::milliseconds;

namespace {

constexpr std::string_view digits = name_digits;
constexpr int base = digits.size();
constexpr std::size_t counter_position = 7;
constexpr std::size_t longest_extension = 7;  // with its dot

constexpr int creation_passes = 22;
constexpr milliseconds pause_between_passes{2100};
constexpr int rename_retries = 20;
constexpr milliseconds pause_between_renames{500};

int counter = 0;

std::string time_coded_name(char prefix) {
    const platform::calendar_time now = platform::local_now();
    std::string name{prefix};
    for (const int value : {now.year % 100, now.month, now.day, now.hour, now.minute, now.second})
        name += digits[value % base];
    return name + 'A';
}

// What a temporary file holds, a set of ids or an attachment fetched from another server, is as
// private as the database it came from: like the host's own temporary files, it is for its owner
// alone.
os_rc create_new(const std::string& path, os_handle& handle) {
    platform::file made;
    QV_TRY(made.open(path, {.access = platform::rights::read_write,
                            .share = platform::rights::none,
                            .create = platform::creation::only_new,
                            .owner_only = true}));
    return os::add_handle(std::move(made), handle);
}

}  // namespace

char* OS_make_and_open_temp_file(char* path, const char* directory, char prefix,
                                 const char* extension, os_handle* handle, int keep_open) {
    os_handle unwanted;
    os_handle& created = handle ? *handle : unwanted;
    created = OS_NO_HANDLE;

    const std::string folder(text_or_empty(directory));
    std::string ending(text_or_empty(extension));
    if (!ending.empty() && !ending.starts_with('.'))
        ending.insert(0, ".");
    if (ending.size() > longest_extension)
        return nullptr;

    int next = counter;
    for (int pass = 1;; ++pass) {
        std::string name = time_coded_name(prefix) + ending;
        for (int attempt = 0; attempt < base; ++attempt) {
            name[counter_position] = digits[next];
            next = (next + 1) % base;
            const std::string candidate = folder.empty() ? name : folder + '\\' + name;
            if (candidate.size() >= OS_UNIQUE_PATH_SIZE)
                return nullptr;
            if (create_new(candidate, created) != OS_OK)
                continue;
            if (!keep_open)
                OS_close_file(created);
            counter = next;
            copy_out(path, candidate);
            return path;
        }
        if (pass == creation_passes || (!folder.empty() && !platform::is_directory(folder)))
            return nullptr;
        platform::sleep(pause_between_passes);
    }
}

char* OS_uniq_name(char* path, const char* directory, char prefix, const char* extension) {
    return OS_make_and_open_temp_file(path, directory, prefix, extension, nullptr, false);
}

int OS_untemp(char* new_path, const char* path, char prefix) {
    const std::string old_path = path;
    const std::string folder(platform::directory_part(old_path));
    if (old_path.size() >= OS_UNIQUE_PATH_SIZE || folder == old_path)
        return 0;

    std::string candidate = old_path;
    candidate[folder.size()] = prefix;
    for (int retry = 0; OS_rename_file(path, candidate.c_str()) != OS_OK; ++retry) {
        if (retry == rename_retries)
            return 0;
        platform::sleep(pause_between_renames);
        candidate = folder + time_coded_name(prefix);
        if (candidate.size() >= OS_UNIQUE_PATH_SIZE)
            return 0;
    }
    if (new_path)
        copy_out(new_path, candidate);
    return 1;
}
