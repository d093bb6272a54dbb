/*
 * Reads and writes single texts in the registry file, which is loaded anew at each call; nothing
 * stays in memory between calls.
 */
#include "platform/registry.h"

#include "base/status.h"
#include "platform/machine.h"

namespace qv::platform {
namespace {

constexpr std::string_view registry_file = "registry";

}  // namespace

os_rc read_registry(std::string_view key, std::string_view name, std::string& value) {
    settings registry;
    QV_TRY(load_settings(registry_file, registry));
    auto found = registry.get(key, name);
    if (!found)
        return OS_ERR_FILE_NOT_FOUND;
    value = std::move(*found);
    return OS_OK;
}

os_rc write_registry(std::string_view key, std::string_view name, std::string_view value) {
    // Held from loading to saving, so that two writers do not undo each other's changes.
    const descriptor lock = lock_machine();
    settings registry;
    QV_TRY(load_settings(registry_file, registry));
    registry.set(key, name, value);
    return save_settings(registry_file, registry);
}

}  // namespace qv::platform
