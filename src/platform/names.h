// The names in a host folder, without regard to case.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <quillmarsh/os_error.h>

namespace qv::platform {

// All but "." and "..".
os_rc names_in(const std::string& folder, std::vector<std::string>& names);

// The way `name` is spelled in the folder, if it is there in any case.
std::optional<std::string> spelling_in(const std::string& folder, std::string_view name);

}  // namespace qv::platform
