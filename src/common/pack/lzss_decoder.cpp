#include "common/pack/lzss_decoder.h"

#include <bit>
#include <cstring>

namespace qv::common {
namespace {

// The input that a group may touch: itself, and what a copy of literals overshoots.
constexpr std::size_t group_reach =
    1 + lzss_group_items * sizeof(lzss_reference) + lzss_group_items;

// How far back in the output a reference points when `total` bytes have been made: 1 to 4096.
std::size_t distance_of(lzss_reference reference, std::uint64_t total) {
    return (total + lzss_ring_start - reference.position() - 1) % lzss_ring_size + 1;
}

// Copies of a fixed size are much the fastest, so this may write beyond the match.
void copy_match(std::uint8_t* to, std::size_t distance, std::size_t length) {
    constexpr std::size_t chunk = 16;
    const std::uint8_t* from = to - distance;
    if (distance >= length) [[likely]] {
        std::memmove(to, from, chunk);
        if (length > chunk)
            std::memmove(to + chunk, from + chunk, lzss_longest_match - chunk);
    } else if (distance == 1) {
        std::memset(to, *from, lzss_longest_match);
    } else {
        for (std::size_t at = 0; at < length; ++at)
            to[at] = from[at];
    }
}

// Decodes whole groups while both buffers have room for one, and returns the input used.
std::size_t decode_groups(byte_view input, unpack_writer& writer) {
    const std::uint8_t* in = input.data();
    const std::uint8_t* const last_start = in + input.size() - group_reach;
    std::uint8_t* const first = writer.next;
    const std::uint8_t* const limit = writer.limit();
    const std::uint64_t total_at_first = writer.total();

    std::uint8_t* out = first;
    while (in <= last_start && out < limit) {
        // A bit for each reference, and one above them for the end of the group.
        unsigned stops = (*in++ ^ 0xFF) | 1 << lzss_group_items;
        for (;;) {
            const int literals = std::countr_zero(stops);
            std::memcpy(out, in, lzss_group_items);
            in += literals;
            out += literals;
            stops >>= literals + 1;
            if (stops == 0)
                break;
            const lzss_reference reference{in[0], in[1]};
            in += sizeof reference;
            copy_match(out, distance_of(reference, total_at_first + (out - first)),
                       reference.length());
            out += reference.length();
        }
    }
    writer.next = out;
    return in - input.data();
}

// Decodes a group that the end of the input may cut short.
void decode_group_with_care(unpack_reader& reader, unpack_writer& writer) {
    const int flags = lzss_read_byte(reader);
    for (unsigned item = 0; item < lzss_group_items; ++item) {
        const bool is_literal = flags >> item & 1;
        const int first = lzss_read_byte(reader);
        const int second = is_literal ? first : lzss_read_byte(reader);
        if (second < 0)
            return;
        if (is_literal) {
            lzss_write_byte(writer, std::uint8_t(first));
            continue;
        }
        const lzss_reference reference{std::uint8_t(first), std::uint8_t(second)};
        copy_match(writer.next, distance_of(reference, writer.total()), reference.length());
        writer.next += reference.length();
    }
}

}  // namespace

int lzss_decode(unpack_reader& source, platform::file& target, std::uint32_t unpacked_size,
                function_ref<void(std::uint64_t)> progress) {
    unpack_writer writer(target);
    for (bool ended = false; !ended;) {
        const byte_view input = source.peek(group_reach);
        ended = input.empty();
        if (input.size() >= group_reach)
            source.skip(decode_groups(input, writer));
        else
            decode_group_with_care(source, writer);

        if (ended || writer.next >= writer.limit()) {
            if (writer.total() > unpacked_size || writer.flush() != OS_OK)
                return 1;
            progress(writer.total());
        }
    }
    return source.status() != OS_OK || writer.total() != unpacked_size;
}

}  // namespace qv::common
