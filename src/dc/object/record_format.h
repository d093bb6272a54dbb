// An object's body, a logical record on a conversation and a record in a store file: a head, and
// items back to back.
#pragma once

#include <cstdint>

#include "base/bytes.h"

namespace qv::dc {

struct dc_ll_header {
    be16 length;  // head included
    be16 object_code;
    std::uint8_t
        record_class;  // head_mark + an object's command mode + 1, or an attachment's number
    std::uint8_t flags;
    be16 piece;

    static constexpr std::uint8_t head_mark = 0x80;
    static constexpr std::uint8_t class_mask = 0x7F;
    static constexpr std::uint8_t more_pieces = 0x20;

    static dc_ll_header of(std::size_t body_size, std::int32_t code, std::int32_t record_class,
                           bool last, std::int32_t piece) {
        return {std::uint16_t(sizeof(dc_ll_header) + body_size), std::uint16_t(code),
                std::uint8_t(head_mark | (record_class & class_mask)),
                last ? std::uint8_t(0) : more_pieces, std::uint16_t(piece)};
    }

    std::int32_t class_number() const { return record_class & class_mask; }
    bool is_last() const { return !(flags & more_pieces); }
};
static_assert(sizeof(dc_ll_header) == 8);

inline constexpr std::size_t head_size = sizeof(dc_ll_header);

// The class of an object without a command mode.
inline constexpr std::int32_t plain_class = 1;

// In the place of an object code.
inline constexpr std::int32_t attachment_code = 253;

// On a conversation, a longer body goes in pieces, all but the last of piece_body_size.
inline constexpr std::size_t max_record_body = 4096;
inline constexpr std::size_t max_record_size = head_size + max_record_body;
inline constexpr std::size_t piece_body_size = 4088;

struct dc_item_header {
    be16 length;  // header included
    be16 attribute_code;
    std::uint8_t type_byte;  // the value's type + 1, and flags

    static constexpr std::uint8_t type_mask = 0x1F;
    static constexpr std::uint8_t id_suffix = 0x20;  // the value's last 16 bytes are an id
};
static_assert(sizeof(dc_item_header) == 5);

constexpr std::uint8_t type_byte_of(std::int32_t type) {
    return std::uint8_t(type + 1);
}

// The object's own id.
inline constexpr std::int32_t id_item_code = 0;

// Attribute codes, each a be16.
inline constexpr std::int32_t list_item_code = 1;
inline constexpr std::int32_t max_list_item_size = 256;

}  // namespace qv::dc
