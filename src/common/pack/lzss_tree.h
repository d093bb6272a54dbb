// The encoder's side of LZSS: binary search trees over the strings that begin in the ring, one tree
// for each first byte.
#pragma once

#include <array>

#include "common/pack/packed_format.h"

namespace qv::common {

struct lzss_tree {
    static constexpr std::uint16_t none = lzss_ring_size;
    static constexpr std::uint16_t first_root = none + 1;

    struct node {
        std::uint16_t smaller, larger, parent;
    };

    // The ring, and then its start again, so that no string wraps.
    std::array<std::uint8_t, lzss_ring_size + lzss_longest_match - 1> text;

    // A node for each ring position, one for `none`, and the roots, whose trees hang at `larger`.
    std::array<node, first_root + 256> nodes;

    // The longest match that the last insertion met.
    unsigned match_position, match_length;
};

// Empties the trees.
void lzss_init_tree(lzss_tree& tree);

// A string that is there already gives its place to the new position.
void lzss_insert_node(lzss_tree& tree, unsigned position);

// Does nothing for a position that is in no tree.
void lzss_delete_node(lzss_tree& tree, unsigned position);

}  // namespace qv::common
