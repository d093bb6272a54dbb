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

// Hands over the path, with its whole name, of each entry that a pattern matches.
void for_each_match_of(const std::string& pattern, search wanted,
                       function_ref<void(const char*)> act) {
    std::vector<platform::entry> matches;
    platform::find_entries(pattern, matches);
    const bool names_directory = platform::is_directory(pattern);
    const std::string directory(platform::directory_part(pattern));
    for (const platform::entry& match : matches)
        if (wanted == search::everything || !match.is_directory)
            act((names_directory ? pattern : directory + match.name).c_str());
}

void for_each_match(std::string_view cursor, search wanted, function_ref<void(const char*)> act) {
    for (const std::string& pattern : script_tokens(token_mode::argument, cursor))
        for_each_match_of(pattern, wanted, act);
}

// What was done to one match may have taken the next away.
void tell_directory(const char* path, function_ref<void(const char*)> act) {
    if (platform::is_directory(path))
        act(path);
    else
        msg_error(format("%s is not a directory.", path));
}

void for_each_directory(std::string_view cursor, function_ref<void(const char*)> act) {
    for_each_match(cursor, search::everything,
                   [&](const char* path) { tell_directory(path, act); });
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
    const auto refuse = [](std::string_view path) {
        msg_error(format("cannot remove directory %.*s", int(path.size()), path.data()));
    };
    for (const std::string& pattern : script_tokens(token_mode::argument, cursor)) {
        // A root has no last name for a match to find, so it is caught before the search.
        if (is_root(pattern)) {
            refuse(pattern);
            continue;
        }
        for_each_match_of(pattern, search::everything, [&](const char* match) {
            tell_directory(match, [&](const char* path) {
                const std::string_view name = path;
                if (name == "." || name == ".." || is_root(name))
                    refuse(name);
                else
                    OS_remove_dir_tree(path, copy_progress_report);
            });
        });
    }
    return 0;
}

}  // namespace qv::common
