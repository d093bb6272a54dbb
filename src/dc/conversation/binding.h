// What conversations need of the APPC binding beyond <quillmarsh/dc_appc.h>.
#pragma once

#include <cstdint>

namespace qv::dc {

// The APPC detail that came with the binding's last call.
std::int32_t last_secondary_code();

}  // namespace qv::dc
