// Steps that have no content on this platform, whose start-up needs no files changed. They succeed.
#pragma once

#include <string_view>

#include "common/environment/network.h"

namespace qv::common {

inline int config_sys_step(std::string_view /*drive*/, std::string_view /*path*/) {
    return 0;
}

inline int autoexec_bat_step(std::string_view /*drive*/, std::string_view /*path*/) {
    return 0;
}

inline int network_startup_step(network_software /*type*/, std::string_view /*drive*/) {
    return 0;
}

}  // namespace qv::common
