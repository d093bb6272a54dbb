// The buffer that holds one body, and the cursor that walks and edits its items. A call that
// returns bool answers false, and changes nothing, when there is no room; none records a failure.
#pragma once

#include <cstdint>
#include <memory>

#include "dc/object/record_format.h"

namespace qv::dc {

// A head and items, in an allocation of whole steps. It is empty, and takes nothing, until
// dc_items_alloc. The head is kept up to date only by dc_items_write_head.
struct dc_item_buffer {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t used = 0;
    std::size_t allocated = 0;
    bool growable = false;

    byte_view record() const { return {bytes.get(), used}; }
    byte_view items() const { return used > head_size ? record().subspan(head_size) : byte_view(); }
    byte_span room() const { return {bytes.get() + used, allocated - used}; }
};

// A place in a buffer. It stays good when the buffer is reallocated.
struct dc_item_cursor {
    dc_item_buffer* buffer = nullptr;
    std::size_t position = head_size;

    // On an item that lies wholly within the used bytes; what follows needs that.
    bool valid() const {
        return position + sizeof(dc_item_header) <= buffer->used &&
               size() >= sizeof(dc_item_header) && position + size() <= buffer->used;
    }

    dc_item_header header() const {
        return byte_reader(buffer->record().subspan(position)).read<dc_item_header>();
    }
    std::size_t size() const { return header().length; }
    std::int32_t code() const { return header().attribute_code; }
    bool has_suffix() const { return header().type_byte & dc_item_header::id_suffix; }
};

bool dc_items_alloc(dc_item_buffer& buffer, std::size_t size, bool growable = true);
void dc_items_free(dc_item_buffer& buffer);
void dc_items_empty(dc_item_buffer& buffer);

// Room for that many more bytes, or for that many in all. Either may also shrink the allocation.
bool dc_items_reserve(dc_item_buffer& buffer, std::size_t extra);
bool dc_items_reserve_total(dc_item_buffer& buffer, std::size_t total);

// Appends the items() or the whole record() of another buffer, or any other bytes.
bool dc_items_append(dc_item_buffer& buffer, byte_view source);

void dc_items_write_head(dc_item_buffer& buffer, std::int32_t code, std::int32_t record_class,
                         bool last = true, std::int32_t piece = 0);

// Whether the items end exactly at the used end.
bool dc_items_well_formed(dc_item_buffer& buffer);

inline dc_item_cursor dc_cursor_at(dc_item_buffer& buffer, std::size_t position) {
    return {&buffer, position};
}

inline dc_item_cursor dc_cursor_first(dc_item_buffer& buffer) {
    return dc_cursor_at(buffer, head_size);
}

inline dc_item_cursor dc_cursor_end(dc_item_buffer& buffer) {
    return dc_cursor_at(buffer, buffer.used);
}

// A cursor that is not valid stays where it is.
inline dc_item_cursor dc_cursor_next(dc_item_cursor at) {
    return at.valid() ? dc_cursor_at(*at.buffer, at.position + at.size()) : at;
}

// The first item of the code, from `at` on.
dc_item_cursor dc_cursor_find(dc_item_cursor at, std::int32_t code);

// Steps onto `count` more items: of the code, unless that is 0.
dc_item_cursor dc_cursor_skip(dc_item_cursor at, std::int32_t count, std::int32_t code = 0);

// With its id suffix. The bytes move when the buffer is edited.
inline byte_span dc_item_value(dc_item_cursor at) {
    return {at.buffer->bytes.get() + at.position + sizeof(dc_item_header),
            at.size() - sizeof(dc_item_header)};
}

// Makes an item before or behind the cursor's, or at the end when that is not valid, and puts the
// cursor on it. The caller writes the value.
bool dc_item_insert(dc_item_cursor& at, std::size_t value_length, std::int32_t code,
                    std::uint8_t type_byte, bool before = true);

// Grows or shrinks the value at its end.
bool dc_item_resize(dc_item_cursor at, std::size_t value_length);

void dc_item_set_type(dc_item_cursor at, std::uint8_t type_byte);

// The cursor then stands on the item that followed.
void dc_item_delete(dc_item_cursor at);

// Deletes the items from `at` on whose codes `unwanted` picks.
template <typename Predicate>
void dc_items_delete_if(dc_item_cursor at, Predicate unwanted) {
    while (at.valid()) {
        if (unwanted(at.code()))
            dc_item_delete(at);
        else
            at = dc_cursor_next(at);
    }
}

inline std::uint8_t dc_byte_at(const dc_item_buffer& buffer, std::size_t index) {
    return buffer.bytes[index];
}

enum class record_place {
    found = 0,
    no_records = 1,
    first_or_broken = 2,  // in the first record, or the lengths lead outside the bytes
};

// Among records laid end to end, each beginning with its length, finds the start of the one that
// holds `offset`; the total length when the offset is beyond them all.
record_place dc_records_locate(byte_view records, std::size_t offset, std::size_t& start);

}  // namespace qv::dc
