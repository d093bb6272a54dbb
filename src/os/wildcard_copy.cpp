#include <algorithm>

#include <quillmarsh/os.h>

#include "base/status.h"
#include "os/notify.h"
#include "os/path_parts.h"
#include "platform/directory.h"
#include "platform/path.h"
#include "platform/replace.h"

using namespace qv;
using platform::copy_step;
using platform::join_path;

namespace {

std::string map_pattern(std::string_view pattern, std::string_view found) {
    std::string mapped;
    for (const char c : pattern) {
        const std::string_view rest = found.substr(std::min(mapped.size(), found.size()));
        if (c == '*')
            return mapped += rest;
        if (c == '?' && rest.empty())
            break;
        mapped += c == '?' ? rest.front() : c;
    }
    return mapped;
}

std::string target_name(const os::path_parts& target, const std::string& found_path) {
    if (target.name.value_or("").empty())
        return std::string(platform::name_part(found_path));
    const os::path_parts found = os::split_path(found_path);
    return map_pattern(*target.name, found.name.value_or("")) + '.' +
           map_pattern(target.extension.value_or(""), found.extension.value_or(""));
}

int kind_of_failure(copy_step step) {
    switch (step) {
    case copy_step::open_source: return OS_NOTIFY_CANNOT_OPEN_SOURCE;
    case copy_step::open_target: return OS_NOTIFY_CANNOT_OPEN_TARGET;
    case copy_step::remove_partial_copy: return OS_NOTIFY_CANNOT_REMOVE_PARTIAL_COPY;
    default: return OS_NOTIFY_CANNOT_COPY;
    }
}

// Fails only when the whole copy is to stop.
os_rc copy_one(const std::string& source, const std::string& target, os_notify_fn notify) {
    os::tell(notify, false, OS_NOTIFY_COPYING, source, target.c_str());
    for (;;) {
        copy_step step = copy_step::transfer;
        const os_rc rc =
            std::max(source.size(), target.size()) > OS_MAX_PATH_LENGTH
                ? OS_ERR_PATH_TOO_LONG
                : platform::copy_file(source, target, platform::durability::cached, &step);
        if (rc == OS_OK)
            return OS_OK;
        const int answer = os::tell(notify, true, kind_of_failure(step), source, target.c_str());
        if (answer != OS_ANSWER_RETRY)
            return answer == OS_ANSWER_STOP ? rc : OS_OK;
    }
}

std::string or_any(const std::optional<std::string>& part) {
    return part && !part->empty() ? *part : "*";
}

}  // namespace

os_rc OS_copy_files(const char* source, const char* target, os_notify_fn notify) {
    const os::path_parts from = os::split_path(source), to = os::split_path(target);
    const std::string source_directory = from.drive + from.directory;
    const std::string pattern =
        join_path(source_directory, or_any(from.name) + '.' + or_any(from.extension));
    if (std::max(pattern.size(), std::string_view(target).size()) > OS_MAX_PATH_LENGTH)
        return OS_ERR_PATH_TOO_LONG;

    std::vector<platform::entry> found;
    platform::find_entries(pattern, found);
    for (const platform::entry& entry : found) {
        if (entry.is_directory)
            continue;
        const std::string path = join_path(source_directory, entry.name);
        QV_TRY(copy_one(path, join_path(to.drive + to.directory, target_name(to, path)), notify));
    }
    return OS_OK;
}
