// The fields of an object id's bytes.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include <quillmarsh/dc_id.h>

#include "base/bytes.h"

namespace qv::objid {

static_assert(sizeof(dc_object_id) == 20);
static_assert(std::endian::native == std::endian::little, "ids are stored as the host has them");

struct id_field {
    std::int32_t offset, size;

    constexpr std::int32_t end() const { return offset + size; }
};

inline constexpr id_field code_field{0, 2};
inline constexpr id_field number_field{2, 4};  // in the host's byte order, unlike the others
inline constexpr id_field version_field{6, 2};
inline constexpr std::array<id_field, 4> location_fields{{{8, 1}, {9, 2}, {11, 2}, {13, 2}}};

// Parts 1 to 4.
using location = std::array<std::uint32_t, location_fields.size()>;

constexpr std::uint32_t get(const dc_object_id& id, id_field field) {
    std::uint32_t value = 0;
    for (std::int32_t at = field.offset; at < field.end(); ++at)
        value = value << 8 | id.bytes[at];
    return value;
}

constexpr void put(dc_object_id& id, id_field field, std::uint32_t value) {
    for (std::int32_t at = field.end(); at-- > field.offset; value >>= 8)
        id.bytes[at] = std::uint8_t(value);
}

inline std::uint32_t object_number(const dc_object_id& id) {
    return byte_reader(bytes_at(id.bytes + number_field.offset, number_field.size))
        .read<std::uint32_t>();
}

inline void set_object_number(dc_object_id& id, std::uint32_t number) {
    copy_bytes(id.bytes + number_field.offset, bytes_of(number));
}

constexpr bool has_possible_length(const dc_object_id& id) {
    return id.length >= 0 && id.length <= DC_ID_SIZE;
}

// All of them when the length is an impossible one.
inline byte_view significant_bytes(const dc_object_id& id) {
    return bytes_at(id.bytes, has_possible_length(id) ? id.length : DC_ID_SIZE);
}

// The same bytes count in both: stricter than dc_id_compare.
inline bool identical(const dc_object_id& a, const dc_object_id& b) {
    return bytes_text(significant_bytes(a)) == bytes_text(significant_bytes(b));
}

// The id bytes as four words, each of four bytes as they lie, in which C callbacks take an id.
using id_words = std::array<std::uint32_t, DC_ID_SIZE / 4>;

inline id_words words_of(const dc_object_id& id) {
    id_words words{};
    std::memcpy(words.data(), id.bytes, sizeof id.bytes);
    return words;
}

inline dc_object_id id_of_words(std::int32_t length, const id_words& words) {
    dc_object_id id{length};
    std::memcpy(id.bytes, words.data(), sizeof id.bytes);
    return id;
}

// An id of exactly these bytes, of which there are at most DC_ID_SIZE.
inline dc_object_id id_of_bytes(byte_view bytes) {
    dc_object_id id{std::int32_t(bytes.size())};
    copy_bytes(id.bytes, bytes);
    return id;
}

}  // namespace qv::objid
