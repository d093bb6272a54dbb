/*
 * Manages the byte buffers that hold a body: a head followed by items packed end to end, each
 * starting with its own length and code. A cursor is a buffer and a position, not an address, so
 * it outlives a move of the block, though not a shift of the items before it. Inserting, resizing
 * and deleting all make room if needed, move the tail of the body and then set `used` to match.
 * Growth goes through dc_items_reserve, which keeps to the size limit and may also shrink the
 * block.
 */
#include "dc/object/items.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <quillmarsh/dc.h>

namespace qv::dc {
namespace {

constexpr std::size_t allocation_step = 256;

std::size_t rounded(std::size_t size) {
    // Rounds up to whole steps: 1 and 256 give 256, 257 gives 512.
    return (size + allocation_step - 1) / allocation_step * allocation_step;
}

bool reallocate(dc_item_buffer& buffer, std::size_t size) {
    std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[size]());
    if (!block)
        return false;
    // Only the used bytes are carried over, so `size` must not be less than `used`. When no block
    // can be had, the buffer is left as it was.
    copy_bytes(block.get(), buffer.record());
    buffer.bytes = std::move(block);
    buffer.allocated = size;
    return true;
}

// Unlike dc_items_reserve it leaves a buffer alone that has the room.
bool make_room(dc_item_buffer& buffer, std::size_t extra) {
    return extra <= buffer.room().size() || dc_items_reserve(buffer, extra);
}

// Moves the bytes from `from` to the used end, so that they begin at `to`.
void move_tail(dc_item_buffer& buffer, std::size_t from, std::size_t to) {
    // The two ranges may overlap. With 100 bytes used, moving from 40 to 50 leaves 110 used; the
    // caller must have made that room beforehand.
    copy_bytes(buffer.bytes.get() + to, buffer.record().subspan(from));
    buffer.used = buffer.used - from + to;
}

void write_header(dc_item_cursor at, const dc_item_header& header) {
    copy_bytes(at.buffer->bytes.get() + at.position, bytes_of(header));
}

}  // namespace

bool dc_items_alloc(dc_item_buffer& buffer, std::size_t size, bool growable) {
    const std::size_t wanted = rounded(std::clamp<std::size_t>(size, head_size, DC_MAX_BODY_SIZE));
    if (buffer.bytes && buffer.allocated == wanted) {
        // A block of the size wanted serves again, as zeroed as a new one.
        std::memset(buffer.bytes.get(), 0, wanted);
        buffer.growable = growable;
    } else {
        // Built apart from the old buffer, which stays intact if the allocation fails.
        dc_item_buffer made{.growable = growable};
        if (!reallocate(made, wanted))
            return false;
        buffer = std::move(made);
    }
    buffer.used = head_size;
    copy_bytes(buffer.bytes.get(), bytes_of(be16(head_size)));
    return true;
}

void dc_items_free(dc_item_buffer& buffer) {
    buffer = {};
}

// A buffer with less than a head in use, such as a freed one, keeps its smaller count.
void dc_items_empty(dc_item_buffer& buffer) {
    buffer.used = std::min(buffer.used, head_size);
}

bool dc_items_reserve(dc_item_buffer& buffer, std::size_t extra) {
    if (!buffer.growable)
        return extra <= buffer.room().size();
    // Written as a subtraction so that a huge `extra` can't wrap around.
    if (extra > DC_MAX_BODY_SIZE - buffer.used)
        return false;
    const std::size_t needed = rounded(buffer.used + extra);
    if (needed > buffer.allocated)
        return reallocate(buffer, needed);
    // Shrinks only below half: of 1024 bytes, a need of 256 gives the rest back, a need of 512
    // does not. A failed shrink is ignored, because the larger block still serves.
    if (needed < buffer.allocated / 2)
        reallocate(buffer, needed);
    return true;
}

bool dc_items_reserve_total(dc_item_buffer& buffer, std::size_t total) {
    // A total below `used` fails here, before the unsigned subtraction could wrap.
    return total >= buffer.used && dc_items_reserve(buffer, total - buffer.used);
}

bool dc_items_append(dc_item_buffer& buffer, byte_view source) {
    if (!make_room(buffer, source.size()))
        return false;
    // The block may just have been replaced, so `source` must not point into this same buffer.
    copy_bytes(buffer.room().data(), source);
    buffer.used += source.size();
    return true;
}

void dc_items_write_head(dc_item_buffer& buffer, std::int32_t code, std::int32_t record_class,
                         bool last, std::int32_t piece) {
    // The size is taken from the items present now, so the head has to be written after them.
    const auto head = dc_ll_header::of(buffer.items().size(), code, record_class, last, piece);
    copy_bytes(buffer.bytes.get(), bytes_of(head));
}

bool dc_items_well_formed(dc_item_buffer& buffer) {
    dc_item_cursor at = dc_cursor_first(buffer);
    while (at.valid())
        at = dc_cursor_next(at);
    // The walk stops at the end or at the first broken item; only in the first case is the
    // position equal to `used`.
    return at.position == buffer.used;
}

dc_item_cursor dc_cursor_find(dc_item_cursor at, std::int32_t code) {
    // The same walk as dc_cursor_next's, over the raw words: finding an attribute is what a fetch
    // and every get do, and the cursor's own steps read each head several times.
    const std::uint8_t* const bytes = at.buffer->bytes.get();
    const std::size_t used = at.buffer->used;
    while (at.position + sizeof(dc_item_header) <= used) {
        const std::uint8_t* const head = bytes + at.position;
        const std::size_t length = std::size_t(head[0]) << 8 | head[1];
        // A length shorter than a header, such as 0, would stall the walk, and one past the used
        // end would lead out of the body. A match stops here as well, so callers tell the cases
        // apart with valid().
        if (length < sizeof(dc_item_header) || length > used - at.position ||
            (std::int32_t(head[2]) << 8 | head[3]) == code)
            break;
        at.position += length;
    }
    return at;
}

dc_item_cursor dc_cursor_skip(dc_item_cursor at, std::int32_t count, std::int32_t code) {
    for (; count > 0 && at.valid(); --count)
        at = code == 0 ? dc_cursor_next(at) : dc_cursor_find(dc_cursor_next(at), code);
    return at;
}

bool dc_item_insert(dc_item_cursor& at, std::size_t value_length, std::int32_t code,
                    std::uint8_t type_byte, bool before) {
    const std::size_t size = sizeof(dc_item_header) + value_length;
    if (!make_room(*at.buffer, size))
        return false;
    if (!at.valid())
        at = dc_cursor_end(*at.buffer);
    else if (!before)
        at = dc_cursor_next(at);
    // Opens a gap for the new item and leaves `at` on it. The value bytes are not set here; the
    // caller has to fill them.
    move_tail(*at.buffer, at.position, at.position + size);
    write_header(at, {std::uint16_t(size), std::uint16_t(code), type_byte});
    return true;
}

bool dc_item_resize(dc_item_cursor at, std::size_t value_length) {
    const std::size_t size = sizeof(dc_item_header) + value_length;
    if (!at.valid() || (size > at.size() && !make_room(*at.buffer, size - at.size())))
        return false;
    // Read before the tail moves, since the old length tells where the tail begins.
    dc_item_header header = at.header();
    move_tail(*at.buffer, at.position + header.length, at.position + size);
    header.length = std::uint16_t(size);
    write_header(at, header);
    return true;
}

void dc_item_set_type(dc_item_cursor at, std::uint8_t type_byte) {
    if (at.valid())
        write_header(at, {at.header().length, at.header().attribute_code, type_byte});
}

void dc_item_delete(dc_item_cursor at) {
    if (!at.valid())
        return;
    // The cursor's position now holds the item that followed, if there was one. The call below may
    // replace the block, so pointers into the body don't survive a delete.
    move_tail(*at.buffer, at.position + at.size(), at.position);
    dc_items_reserve(*at.buffer, 0);
}

record_place dc_records_locate(byte_view records, std::size_t offset, std::size_t& start) {
    start = 0;
    if (records.empty())
        return record_place::no_records;
    while (start < records.size()) {
        const std::size_t length = byte_reader(records.subspan(start)).read<be16>();
        if (length == 0)
            return record_place::first_or_broken;
        // With records of 100 and 50 bytes, offset 120 gives start = 100 and `found`, while offset
        // 30 falls in the first record and gives `first_or_broken`.
        if (offset < start + length)
            return start == 0 ? record_place::first_or_broken : record_place::found;
        start += length;
    }
    // An offset past all records counts as found, with `start` at the end, provided the lengths
    // add up exactly to the size.
    return start == records.size() ? record_place::found : record_place::first_or_broken;
}

}  // namespace qv::dc
