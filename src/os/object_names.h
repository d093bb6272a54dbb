#pragma once

#include <string>
#include <string_view>

namespace qv::os {

// The platform's name for the segment that callers of the OS layer know by `name`.
inline std::string segment_name(std::string_view name) {
    return std::string("/sharemem/ry/").append(name);
}

}  // namespace qv::os
