#pragma once

#include <cstdint>

namespace qv::objix {

// How many of the items 0 to count - 1 are `below`, given that those come first. The steps do not
// branch on the answers, which no processor can predict; `expect` is told instead of the two items
// that may be asked next, so that it can have them loaded.
template <typename Below, typename Expect>
[[gnu::always_inline]] inline std::uint32_t count_below(std::uint32_t count, Below below,
                                                        Expect expect) {
    std::uint32_t first = 0;
    while (count > 0) {
        const std::uint32_t half = count / 2;
        if (half > 0) {
            expect(first + half / 2);
            expect(first + count - half + half / 2);
        }
        first += (count - half) & -std::uint32_t(below(first + half));
        count = half;
    }
    return first;
}

template <typename Below>
[[gnu::always_inline]] inline std::uint32_t count_below(std::uint32_t count, Below below) {
    return count_below(count, below, [](std::uint32_t) {});
}

}  // namespace qv::objix
