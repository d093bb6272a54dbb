#pragma once

#include <cstdint>

namespace qv::objix {

// How many of the items 0 to count - 1 are `below`, given that those come first. The steps do not
// branch on the answers, which no processor can predict; instead both items that may be asked next
// are loaded ahead, from their `address`.
template <typename Below, typename Address>
[[gnu::always_inline]] inline std::uint32_t count_below(std::uint32_t count, Below below,
                                                        Address address) {
    std::uint32_t first = 0;
    while (count > 0) {
        const std::uint32_t half = count / 2;
        if (half > 0) {
            __builtin_prefetch(address(first + half / 2));
            __builtin_prefetch(address(first + count - half + half / 2));
        }
        first += (count - half) & -std::uint32_t(below(first + half));
        count = half;
    }
    return first;
}

}  // namespace qv::objix
