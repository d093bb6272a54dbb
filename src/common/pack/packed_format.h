// A packed install file: an F block, an S block, and an LZSS stream to the end of the file.
#pragma once

#include "base/bytes.h"

namespace qv::common {

// Begins each block. Of the S block only the mark and the method count.
struct unpack_header {
    char mark;
    std::uint8_t unused;
    le32 length;  // of the block, this header included
    std::uint8_t method;
    le32 unpacked_size;
};
static_assert(sizeof(unpack_header) == 11);

inline constexpr char file_block_mark = 'F';
inline constexpr char stream_block_mark = 'S';
inline constexpr std::uint8_t lzss_method = 2;

// The stream is groups of a flag byte and eight items, lowest bit first: 1 for a byte as it is, 0
// for a reference to a ring that holds the latest output.
inline constexpr unsigned lzss_ring_size = 4096;
inline constexpr unsigned lzss_shortest_match = 3;
inline constexpr unsigned lzss_longest_match = 18;
inline constexpr unsigned lzss_group_items = 8;

// Where the first byte goes. The ring holds blanks before that place and zeros from it on.
inline constexpr unsigned lzss_ring_start = lzss_ring_size - lzss_longest_match;

struct lzss_reference {
    std::uint8_t position_low;
    std::uint8_t position_high_and_length;

    static constexpr lzss_reference to(unsigned position, unsigned length) {
        return {std::uint8_t(position),
                std::uint8_t((position >> 8 << 4) | (length - lzss_shortest_match))};
    }
    constexpr unsigned position() const {
        return position_low | (position_high_and_length >> 4 << 8);
    }
    constexpr unsigned length() const {
        return (position_high_and_length & 0xF) + lzss_shortest_match;
    }
};

// A ".t" file is the plain file with each byte combined with this one by exclusive or.
inline constexpr std::uint8_t tpack_mask = 0xA7;

}  // namespace qv::common
