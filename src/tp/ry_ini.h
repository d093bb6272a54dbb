// The section [TRANSPORT] of ry.ini: lines of the form "number = name, options".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::tp {

struct tp_config_item {
    std::int32_t number = 0;
    std::string name;  // in capitals
    std::optional<std::string> options;
    bool well_formed = true;
};

// The section's entry lines, unchecked; nothing when the text has no such section.
std::optional<std::vector<tp_config_item>> parse_transport_section(std::string_view text);

}  // namespace qv::tp
