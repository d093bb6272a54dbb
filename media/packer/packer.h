#pragma once

#include <string>
#include <string_view>

namespace qv::media {

// The packed file that UNPACK turns back into `plain`.
std::string pack(std::string_view plain);

}  // namespace qv::media
