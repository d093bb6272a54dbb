#pragma once

#include "base/function_ref.h"
#include "common/pack/buffers.h"

namespace qv::common {

// Decodes the rest of the input into the target, telling `progress` the bytes written so far. 0, or
// 1 when a read or a write fails or the stream is not of that size; more is never written.
int lzss_decode(unpack_reader& source, platform::file& target, std::uint32_t unpacked_size,
                function_ref<void(std::uint64_t done)> progress);

}  // namespace qv::common
