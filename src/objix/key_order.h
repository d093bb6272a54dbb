#pragma once

#include <algorithm>

#include <quillmarsh/objix.h>

#include "base/bytes.h"

namespace qv::objix {

// These give a number below, at or above 0.
inline int compare_bytes(byte_view a, byte_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t at = 0;
    for (std::uint64_t x, y; at + sizeof x <= common; at += sizeof x) {
        std::memcpy(&x, a.data() + at, sizeof x);
        std::memcpy(&y, b.data() + at, sizeof y);
        if (x != y)
            return 1 - 2 * int(__builtin_bswap64(x) < __builtin_bswap64(y));
    }
    for (; at < common; ++at)
        if (a[at] != b[at])
            return a[at] - b[at];
    return int(a.size() > b.size()) - int(a.size() < b.size());
}

// The caller's key functions; the standard ones are not called but built in.
class key_order {
public:
    key_order(objix_compare_fn compare, objix_copy_fn copy)
        : compare_(compare == OBJIX_compare_keys ? nullptr : compare),
          copy_(copy == OBJIX_copy_key ? nullptr : copy) {}

    int operator()(byte_view a, byte_view b) const {
        if (!compare_) [[likely]]
            return compare_bytes(a, b);
        return compare_(a.data(), a.size(), b.data(), b.size(), nullptr);
    }

    // The form of a key that is compared with ram-keys, which may be made in `room`.
    byte_view probe_for(byte_view key, byte_span room) const {
        const std::size_t length = std::min(key.size(), room.size());
        if (!copy_)
            return key.first(length);
        copy_(room.data(), length, key.data(), length);
        return room.first(length);
    }

private:
    objix_compare_fn compare_;
    objix_copy_fn copy_;
};

inline byte_view cut_to(byte_view key, std::size_t length) {
    return key.first(std::min(key.size(), length));
}

}  // namespace qv::objix
