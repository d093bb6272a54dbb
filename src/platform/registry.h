// The registry: named texts under keys, kept in the machine's file "registry".
#pragma once

#include <string>
#include <string_view>

#include <quillmarsh/os_error.h>

namespace qv::platform {

inline constexpr std::string_view system_environment_key =
    R"(HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Session Manager\Environment)";
inline constexpr std::string_view user_environment_key = R"(HKEY_CURRENT_USER\Environment)";

// OS_ERR_FILE_NOT_FOUND when the key has no such value.
os_rc read_registry(std::string_view key, std::string_view name, std::string& value);

// Atomic and durable.
os_rc write_registry(std::string_view key, std::string_view name, std::string_view value);

}  // namespace qv::platform
