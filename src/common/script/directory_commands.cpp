// The commands that create, enter and remove directories, and delete files.
#include "base/function_ref.h"
#include "base/text.h"
#include "common/console/messages.h"
#include "common/script/commands.h"
#include "common/script/tokens.h"
#include "platform/directory.h"
#include "platform/path.h"

namespace qv::common {
namespace {

// DEL looks for files alone; the directory commands look for directories and files alike, and tell
// a file that they meet.
enum class search { files, everything };

// Hands over the path, with its whole name, of each entry that an argument matches.
void for_each_match(std::string_view cursor, search wanted, function_ref<void(const char*)> act) {
    for (const std::string& pattern : script_tokens(token_mode::argument, cursor)) {
        std::vector<platform::entry> matches;
        platform::find_entries(pattern, matches);
        const bool names_directory = platform::is_directory(pattern);
        const std::string directory(platform::directory_part(pattern));
        for (const platform::entry& match : matches)
            if (wanted == search::everything || !match.is_directory)
                act((names_directory ? pattern : directory + match.name).c_str());
    }
}

// What was done to one match may have taken the next away.
void for_each_directory(std::string_view cursor, function_ref<void(const char*)> act) {
    for_each_match(cursor, search::everything, [&](const char* path) {
        if (platform::is_directory(path))
            act(path);
        else
            msg_error(format("%s is not a directory.", path));
    });
}

bool is_root(std::string_view path) {
    std::string full;
    return platform::full_path(path, full) == OS_OK && platform::name_part(full).empty();
}

}  // namespace

int script_cmd_del(std::string_view, std::string_view cursor) {
    for_each_match(cursor, search::files, [](const char* path) {
        msg_print(format("removing file %s\n", path));
        if (OS_delete_file(path) != OS_OK)
            msg_error(format("file %s could not be removed.", path));
    });
    return 0;
}

int script_cmd_mkdir(std::string_view, std::string_view cursor) {
    int failures = 0;
    for (const std::string& path : script_tokens(token_mode::argument, cursor)) {
        msg_print(format("creating directory %s.\n", path.c_str()));
        OS_create_dir(path.c_str());
        if (!platform::is_directory(path)) {
            msg_error(format("could not create directory %s.", path.c_str()));
            ++failures;
        }
    }
    return failures;
}

int script_cmd_rmdir(std::string_view, std::string_view cursor) {
    for_each_directory(cursor, [](const char* path) {
        msg_print(format("removing directory %s\n", path));
        if (OS_remove_dir(path) != OS_OK)
            msg_error(format("directory %s could not be removed.", path));
    });
    return 0;
}

int script_cmd_chdir(std::string_view, std::string_view cursor) {
    for_each_directory(cursor, [](const char* path) {
        if (OS_goto_directory(path) != OS_OK)
            msg_error(format("could not chdir to directory %s\n", path));
    });
    return 0;
}

int script_cmd_killdir(std::string_view, std::string_view cursor) {
    for_each_directory(cursor, [](const char* path) {
        const std::string_view name = path;
        if (name == "." || name == ".." || is_root(name))
            msg_error(format("cannot remove directory %s", path));
        else
            OS_remove_dir_tree(path, copy_progress_report);
    });
    return 0;
}

}  // namespace qv::common
