#include "media/packer/packer.h"

#include <algorithm>

#include "common/pack/lzss_tree.h"

namespace qv::media {
namespace {

using namespace common;

// The ring as the decoder will have it, and in it the look-ahead: the input from `position` on.
class sliding_window {
public:
    explicit sliding_window(std::string_view input) : input_(input) {
        lzss_init_tree(tree_);
        std::fill_n(tree_.text.begin(), lzss_ring_start, ' ');
        for (std::size_t at = 0; at < lzss_longest_match; ++at)
            load(at);
        lzss_insert_node(tree_, ring_position(0));
    }

    std::string_view rest() const { return input_.substr(position_); }
    unsigned match_position() const { return tree_.match_position; }
    unsigned match_length() const {
        return std::min<std::size_t>(tree_.match_length, rest().size());
    }

    void advance(unsigned count) {
        for (; count > 0; --count) {
            lzss_delete_node(tree_, ring_position(position_ + lzss_longest_match));
            load(position_ + lzss_longest_match);
            lzss_insert_node(tree_, ring_position(++position_));
        }
    }

private:
    static unsigned ring_position(std::size_t at) {
        return (lzss_ring_start + at) % lzss_ring_size;
    }

    void load(std::size_t at) {
        for (unsigned place = ring_position(at); place < tree_.text.size(); place += lzss_ring_size)
            tree_.text[place] = at < input_.size() ? input_[at] : 0;
    }

    std::string_view input_;
    std::size_t position_ = 0;
    lzss_tree tree_{};
};

}  // namespace

std::string pack(std::string_view plain) {
    std::string packed;
    for (const char mark : {file_block_mark, stream_block_mark})
        packed += bytes_text(bytes_of(unpack_header{.mark = mark,
                                                    .length = sizeof(unpack_header),
                                                    .method = lzss_method,
                                                    .unpacked_size = std::uint32_t(plain.size())}));

    sliding_window window(plain);
    while (!window.rest().empty()) {
        const std::size_t flags = packed.size();
        packed += '\0';
        for (unsigned item = 0; item < lzss_group_items && !window.rest().empty(); ++item) {
            if (const unsigned length = window.match_length(); length >= lzss_shortest_match) {
                packed += bytes_text(bytes_of(lzss_reference::to(window.match_position(), length)));
                window.advance(length);
            } else {
                packed[flags] |= char(1 << item);
                packed += window.rest().front();
                window.advance(1);
            }
        }
    }
    return packed;
}

}  // namespace qv::media
