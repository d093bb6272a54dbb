/*
 * Finds the machine's folder from the environment and answers questions about the machine from it
 * and from machine.ini. Folder and settings are each worked out once, at first use, so later
 * changes to either go unseen by this process.
 */
#include "platform/machine.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <unistd.h>

#include "base/text.h"

namespace qv::platform {
namespace {

// An empty variable counts as unset. A folder that does not exist yet has no real path and is kept
// as written.
std::string find_machine_folder() {
    std::string folder(text_or_empty(std::getenv("QV_MACHINE")));
    if (folder.empty()) {
        folder = text_or_empty(std::getenv("XDG_STATE_HOME"));
        if (folder.empty())
            folder = std::string(text_or_empty(std::getenv("HOME"))) + "/.local/state";
        folder += "/quillmarsh";
    }
    const std::string real = host_real_path(folder);
    return real.empty() ? folder : real;
}

}  // namespace

const std::string& machine_folder() {
    // Never deleted, so that destructors of static objects may still use it at exit.
    static const auto& folder = *new std::string(find_machine_folder());
    return folder;
}

const settings& machine_settings() {
    static const settings& loaded = *[] {
        auto* fresh = new settings;
        load_settings("machine.ini", *fresh);
        return fresh;
    }();
    return loaded;
}

std::string computer_name() {
    if (auto name = machine_settings().get("machine", "name"))
        return *name;

    constexpr std::size_t longest_network_name = 15;
    char host[HOST_NAME_MAX + 1] = {};
    ::gethostname(host, HOST_NAME_MAX);
    const std::string_view name = host;
    // Keeps the part before the first dot, at most 15 characters: "files.example.org" gives
    // "FILES". Without a dot, find() returns npos and the limit decides.
    return to_upper(name.substr(0, std::min(name.find('.'), longest_network_name)));
}

std::optional<std::string> device_path(std::string_view name) {
    if (name.starts_with(R"(\\.\)"))
        name.remove_prefix(4);
    // "COM1:" loses its colon, but a drive such as "C:" does not.
    if (name.size() > 2 && name.ends_with(':'))
        name.remove_suffix(1);
    if (equals_ignoring_case(name, "NUL"))
        return "/dev/null";

    std::optional<std::string> path = machine_settings().get("devices", name);
    if (path && !path->starts_with('/'))
        return machine_folder() + '/' + *path;
    return path;
}

descriptor lock_machine() {
    return lock_folder(machine_folder());
}

}  // namespace qv::platform
