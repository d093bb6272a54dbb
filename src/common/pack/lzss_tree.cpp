#include "common/pack/lzss_tree.h"

#include <algorithm>
#include <utility>

namespace qv::common {
namespace {

constexpr std::uint16_t none = lzss_tree::none;

// Takes `old` from its parent and hangs `heir`, which may be none, in its place.
void hand_over_place(lzss_tree& tree, unsigned old, unsigned heir) {
    const std::uint16_t parent = std::exchange(tree.nodes[old].parent, none);
    lzss_tree::node& above = tree.nodes[parent];
    (above.larger == old ? above.larger : above.smaller) = std::uint16_t(heir);
    tree.nodes[heir].parent = parent;
}

// The same, and `heir` also gets the children.
void replace_node(lzss_tree& tree, unsigned old, unsigned heir) {
    tree.nodes[heir] = tree.nodes[old];
    tree.nodes[tree.nodes[old].smaller].parent = std::uint16_t(heir);
    tree.nodes[tree.nodes[old].larger].parent = std::uint16_t(heir);
    hand_over_place(tree, old, heir);
}

}  // namespace

void lzss_init_tree(lzss_tree& tree) {
    tree.nodes.fill({none, none, none});
}

void lzss_insert_node(lzss_tree& tree, unsigned position) {
    const std::uint8_t* const string = &tree.text[position];
    tree.match_length = 0;
    std::uint16_t parent = lzss_tree::first_root + string[0];
    std::uint16_t* link = &tree.nodes[parent].larger;
    while (*link != none) {
        parent = *link;
        const auto [ours, theirs] =
            std::mismatch(string, string + lzss_longest_match, &tree.text[parent]);
        if (const auto length = unsigned(ours - string); length > tree.match_length) {
            tree.match_position = parent;
            tree.match_length = length;
        }
        if (tree.match_length == lzss_longest_match)
            return replace_node(tree, parent, position);
        link = *ours > *theirs ? &tree.nodes[parent].larger : &tree.nodes[parent].smaller;
    }
    *link = std::uint16_t(position);
    tree.nodes[position] = {none, none, parent};
}

void lzss_delete_node(lzss_tree& tree, unsigned position) {
    const auto [smaller, larger, parent] = tree.nodes[position];
    if (parent == none)
        return;
    if (smaller == none || larger == none)
        return hand_over_place(tree, position, smaller == none ? larger : smaller);

    unsigned predecessor = smaller;
    while (tree.nodes[predecessor].larger != none)
        predecessor = tree.nodes[predecessor].larger;
    hand_over_place(tree, predecessor, tree.nodes[predecessor].smaller);
    replace_node(tree, position, predecessor);
}

}  // namespace qv::common
