// Environment variables. PATH is the machine's own; the others are the host's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::platform {

// PATH is the registry's system value followed by the user's, as they were at first use.
std::optional<std::string> environment_variable(std::string_view name);

// Sets a variable for this process and those it starts; PATH stays the machine's. False when the
// host refuses.
bool set_environment_variable(std::string_view name, std::string_view value);

// The path of a file in the first directory of PATH that holds it.
std::optional<std::string> find_on_path(std::string_view file_name);

}  // namespace qv::platform
