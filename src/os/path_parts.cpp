#include "os/path_parts.h"

#include <quillmarsh/os.h>

#include "base/text.h"
#include "platform/directory.h"
#include "platform/path.h"

namespace qv::os {

path_parts split_path(std::string_view path) {
    path_parts parts;
    parts.drive = path.substr(0, path.find(':') + 1);
    std::string_view rest = path.substr(parts.drive.size());

    const auto without_last_separator = [](std::string_view directory) -> std::string_view {
        if (directory.empty() || !platform::is_separator(directory.back()))
            return directory;
        return directory.size() == 1 ? "\\" : directory.substr(0, directory.size() - 1);
    };
    if (platform::is_directory(path)) {
        parts.directory = without_last_separator(rest);
        return parts;
    }

    const std::size_t file_start = rest.find_last_of("\\/") + 1;
    parts.directory = without_last_separator(rest.substr(0, file_start));
    rest.remove_prefix(file_start);
    const std::size_t dot = rest.rfind('.');
    parts.name = rest.substr(0, dot);
    if (dot != rest.npos)
        parts.extension = rest.substr(dot + 1);
    return parts;
}

}  // namespace qv::os

using namespace qv;

namespace {

void join_parts(char* path, const char* drive, const char* directory, const char* name,
                const char* extension) {
    std::string joined(text_or_empty(drive));
    const std::string folder(text_or_empty(directory));
    joined += name ? platform::join_path(folder, name) : folder;
    if (extension)
        joined.append(".").append(extension);
    if (joined.size() <= OS_MAX_PATH_LENGTH)
        copy_out(path, joined);
}

}  // namespace

void OS_analyze_path(char* path, char* drive, char* directory, char* name, char* extension) {
    const std::string_view whole = path;
    if (whole.empty())
        return join_parts(path, drive, directory, name, extension);
    if (whole.size() > OS_MAX_PATH_LENGTH)
        return;

    const auto give = [](char* buffer, const std::optional<std::string>& part) {
        if (buffer && part)
            copy_out(buffer, *part);
    };
    const os::path_parts parts = os::split_path(whole);
    give(drive, parts.drive);
    give(directory, parts.directory);
    give(name, parts.name);
    give(extension, parts.extension);
}
