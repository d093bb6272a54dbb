// The server that this process runs on: a host folder with its drives and its own files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/host.h"
#include "platform/settings.h"

namespace qv::platform {

// The folder that QV_MACHINE names, by default "quillmarsh" under the XDG state directory.
const std::string& machine_folder();

// machine.ini as it was at first use; docs/formats.md lists its settings.
const settings& machine_settings();

// The name in machine.ini, else the host's in capitals; empty when there is neither.
std::string computer_name();

// The host path behind NUL or a device of machine.ini, such as COM1, LPT1 or \\SERVER\PRINTER.
std::optional<std::string> device_path(std::string_view name);

// Keeps other processes from the machine's own files until it is closed.
descriptor lock_machine();

}  // namespace qv::platform
