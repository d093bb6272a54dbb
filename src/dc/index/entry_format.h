// The records of a store's entry index.
//
// Key: an entry, then the member key of the objects it stands for. An entry is its length L (16
// bits, host order; L counts itself), then one or two parts, each an attribute code (16 bits, host
// order) and a value. Data: a 32-byte bitmap of the members, as in a bitmap result set.
#pragma once

#include <cstdint>

#include "base/bytes.h"

namespace qv::dcix {

inline constexpr std::size_t length_size = 2;
inline constexpr std::size_t code_size = 2;

// An entry with the member key that follows it.
inline constexpr std::size_t max_key_size = 1030;

inline std::uint32_t entry_length_of(byte_view key) {
    if (key.size() < length_size)
        return 0;
    std::uint16_t length = 0;
    copy_bytes(&length, key.first(length_size));
    return length;
}

// The entry's parts, without the length.
inline byte_view entry_part_of(byte_view key) {
    const std::size_t length = entry_length_of(key);
    if (length < length_size)
        return {};
    return key.subspan(length_size, std::min(length, key.size()) - length_size);
}

inline std::int32_t first_code_of(byte_view key) {
    if (key.size() < length_size + code_size)
        return -1;
    std::uint16_t code = 0;
    copy_bytes(&code, key.subspan(length_size, code_size));
    return code;
}

}  // namespace qv::dcix
