/*
 * Answers environment lookups from two sources: PATH from the registry, all else from the host
 * process. The search path is built once and then shared by lookups and find_on_path, so later
 * registry changes do not show.
 */
#include "platform/environment.h"

#include <cstdlib>

#include "base/text.h"
#include "platform/directory.h"
#include "platform/path.h"
#include "platform/registry.h"

namespace qv::platform {
namespace {

std::string read_search_path() {
    std::string system, user;
    read_registry(system_environment_key, "path", system);
    read_registry(user_environment_key, "path", user);
    const bool needs_separator = !system.empty() && !user.empty() && !system.ends_with(';');
    return system + (needs_separator ? ";" : "") + user;
}

// Never destroyed, so code that runs during process exit can still use the reference.
const std::string& search_path() {
    static const auto& path = *new std::string(read_search_path());
    return path;
}

}  // namespace

std::optional<std::string> environment_variable(std::string_view name) {
    if (equals_ignoring_case(name, "PATH"))
        return search_path().empty() ? std::nullopt : std::optional(search_path());
    // The exact spelling wins, then upper case: "Temp" tries "Temp", then "TEMP".
    for (const std::string& spelling : {std::string(name), to_upper(name)})
        if (const char* value = std::getenv(spelling.c_str()))
            return value;
    return std::nullopt;
}

bool set_environment_variable(std::string_view name, std::string_view value) {
    return !equals_ignoring_case(name, "PATH") &&
           ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1) == 0;
}

std::optional<std::string> find_on_path(std::string_view file_name) {
    for (const std::string_view directory : split(search_path(), ";")) {
        std::string path = join_path(directory, file_name);
        // A directory of the wanted name does not end the search.
        if (entry found; describe(path, found) == OS_OK && !found.is_directory)
            return path;
    }
    return std::nullopt;
}

}  // namespace qv::platform
