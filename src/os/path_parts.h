#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::os {

// A directory has no name, and a name without a dot has no extension.
struct path_parts {
    std::string drive;
    std::string directory;
    std::optional<std::string> name;
    std::optional<std::string> extension;
};

// What OS_analyze_path gives.
path_parts split_path(std::string_view path);

}  // namespace qv::os
