#include "dc/object/values.h"

#include <algorithm>
#include <bit>

#include "base/status.h"
#include "dc/object/error.h"

namespace qv::dc {
namespace {

static_assert(std::endian::native == std::endian::little, "integers are stored as they are given");

constexpr std::int32_t failed = -1;
constexpr std::int32_t number_size = sizeof(std::uint32_t);

enum class stored_form { none, variable, fixed, high_byte_first, low_byte_first, id };

stored_form form_of(dc_attr_type type) {
    switch (type) {
    case DC_TYPE_TEXT:
    case DC_TYPE_FOLDED_TEXT_1:
    case DC_TYPE_FOLDED_TEXT:
    case DC_TYPE_BYTES:
    case DC_TYPE_RIGHT: return stored_form::variable;
    case DC_TYPE_DATE:
    case DC_TYPE_TIME:
    case DC_TYPE_DATETIME:
    case DC_TYPE_EXACT_DATETIME: return stored_form::fixed;
    case DC_TYPE_UNSIGNED: return stored_form::high_byte_first;
    case DC_TYPE_INTEGER: return stored_form::low_byte_first;
    case DC_TYPE_ID: return stored_form::id;
    default: return stored_form::none;
    }
}

// A caller's value may lie at any address.
template <plain_record T>
T value_at(const void* value) {
    return byte_reader(bytes_at(value, sizeof(T))).read<T>();
}

bool can_encode(const void* value, std::int32_t length, const def_type& type) {
    switch (form_of(type.base)) {
    case stored_form::none: return false;
    case stored_form::variable: return length >= 0 && length <= type.max_length;
    case stored_form::high_byte_first:
        return type.max_length >= 1 && type.max_length <= number_size;
    case stored_form::id: return std::uint32_t(value_at<dc_object_id>(value).length) <= DC_ID_SIZE;
    default: return true;
    }
}

void fill(byte_span to, const void* from, std::int32_t length) {
    std::ranges::fill(to, 0);
    copy_bytes(to.data(), bytes_at(from, std::min(std::size_t(std::max(length, 0)), to.size())));
}

std::int32_t hand_over(void* to, std::int32_t size, byte_view value) {
    if (size >= 0 && value.size() > std::size_t(size))
        return failed;
    copy_bytes(to, value);
    return std::int32_t(value.size());
}

std::int32_t decode_unsigned(void* to, std::int32_t size, byte_view stored) {
    if (stored.empty() || stored.size() > number_size)
        return failed;
    std::uint32_t number = 0;
    for (const std::uint8_t byte : stored)
        number = number << 8 | byte;
    return hand_over(to, size, stored.size() == 1 ? stored : bytes_of(number));
}

std::int32_t decode_integer(void* to, std::int32_t size, byte_view stored) {
    std::uint32_t number = 0;
    fill(writable_bytes_of(number), stored.data(), std::int32_t(stored.size()));
    const byte_view value = stored.size() > number_size ? stored : bytes_of(number);
    return hand_over(to, size, value) == failed ? failed : number_size;
}

// The refusal, if any, of a value that is to grow its buffer by `growth` bytes beyond its own size.
dc_error admit(dc_item_buffer& buffer, const def_type& type, const void* value, std::int32_t length,
               std::ptrdiff_t growth) {
    const std::int32_t size = dc_value_size(type, length);
    if (size == failed)
        return refused(DC_ERR_ENCODE);
    const std::ptrdiff_t needed = growth + size;
    if (needed > std::ssize(buffer.room()) && !dc_items_reserve(buffer, std::size_t(needed)))
        return refused(DC_ERR_OVERFLOW);
    return can_encode(value, length, type) ? DC_OK : refused(DC_ERR_ENCODE);
}

dc_error require_suffix(dc_item_cursor at) {
    if (!at.has_suffix())
        return refused(DC_ERR_PARAMETER);
    return dc_item_suffix_ptr(at) ? DC_OK : refused(DC_ERR_INTERNAL);
}

}  // namespace

std::int32_t dc_value_size(const def_type& type, std::int32_t length) {
    switch (form_of(type.base)) {
    case stored_form::none: return failed;
    case stored_form::variable: return std::max(length, failed);
    case stored_form::id: return DC_ID_SIZE;
    default: return std::max(type.max_length, failed);
    }
}

std::int32_t dc_value_encode(const void* value, std::int32_t length, const def_type& type,
                             std::uint8_t* to) {
    const std::int32_t size = dc_value_size(type, length);
    if (size == failed || !can_encode(value, length, type))
        return failed;
    const byte_span stored(to, std::size_t(size));
    if (type.base == DC_TYPE_ID) {
        const auto id = value_at<dc_object_id>(value);
        fill(stored, id.bytes, id.length);
    } else if (type.base == DC_TYPE_UNSIGNED) {
        const be32 number =
            size == 1 ? value_at<std::uint8_t>(value) : value_at<std::uint32_t>(value);
        copy_bytes(to, bytes_of(number).last(stored.size()));
    } else {
        fill(stored, value, length);
    }
    return size;
}

std::int32_t dc_value_decode(void* to, std::int32_t size, dc_attr_type type, byte_view stored) {
    switch (form_of(type)) {
    case stored_form::variable:
        if (std::ssize(stored) < size)
            static_cast<char*>(to)[stored.size()] = '\0';
        [[fallthrough]];
    case stored_form::fixed: return hand_over(to, size, stored);
    case stored_form::high_byte_first: return decode_unsigned(to, size, stored);
    case stored_form::low_byte_first: return decode_integer(to, size, stored);
    case stored_form::id: {
        dc_object_id id;
        dc_id_from_bytes(&id, stored.data(), std::int32_t(stored.size()));
        return stored.size() > DC_ID_SIZE ? failed : hand_over(to, size, bytes_of(id));
    }
    default: return failed;
    }
}

byte_span dc_item_bare_value(dc_item_cursor at) {
    const byte_span value = dc_item_value(at);
    return dc_item_suffix_ptr(at) ? value.first(value.size() - DC_ID_SIZE) : value;
}

dc_error dc_item_get_value(dc_item_cursor at, const def_type& type, void* buffer,
                           std::int32_t* length) {
    if (at.has_suffix() && !dc_item_suffix_ptr(at))
        return refused(DC_ERR_DECODE);
    const std::int32_t decoded =
        dc_value_decode(buffer, *length, type.base, dc_item_bare_value(at));
    if (decoded == failed)
        return refused(DC_ERR_DECODE);
    *length = decoded;
    return DC_OK;
}

dc_error dc_item_set_value(dc_item_cursor at, const def_type& type, const void* value,
                           std::int32_t length) {
    QV_TRY(admit(*at.buffer, type, value, length, -std::ssize(dc_item_value(at))));
    dc_item_resize(at, std::size_t(dc_value_size(type, length)));
    dc_item_set_type(at, type_byte_of(type.base));
    dc_value_encode(value, length, type, dc_item_value(at).data());
    return DC_OK;
}

dc_error dc_item_add_value(dc_item_cursor& at, const def_type& type, const void* value,
                           std::int32_t length, std::int32_t code) {
    QV_TRY(admit(*at.buffer, type, value, length, sizeof(dc_item_header)));
    dc_item_insert(at, std::size_t(dc_value_size(type, length)), code, type_byte_of(type.base));
    dc_value_encode(value, length, type, dc_item_value(at).data());
    return DC_OK;
}

std::uint8_t* dc_item_suffix_ptr(dc_item_cursor at) {
    const byte_span value = dc_item_value(at);
    return at.has_suffix() && value.size() >= DC_ID_SIZE ? value.last(DC_ID_SIZE).data() : nullptr;
}

dc_object_id dc_item_suffix_id(dc_item_cursor at) {
    dc_object_id id = dc_null_id();
    if (const std::uint8_t* const suffix = dc_item_suffix_ptr(at))
        dc_id_from_bytes(&id, suffix, DC_ID_SIZE);
    return id;
}

dc_error dc_item_add_suffix(dc_item_cursor at, const dc_object_id& id) {
    if (at.has_suffix() || !can_encode(&id, sizeof id, id_type))
        return refused(DC_ERR_PARAMETER);
    if (!dc_item_resize(at, dc_item_value(at).size() + DC_ID_SIZE))
        return refused(DC_ERR_OVERFLOW);
    dc_item_set_type(at, at.header().type_byte | dc_item_header::id_suffix);
    return dc_item_replace_suffix(at, id);
}

dc_error dc_item_put_suffix(dc_item_cursor at, const dc_object_id& id) {
    return dc_id_is_null(id) ? DC_OK : dc_item_add_suffix(at, id);
}

dc_error dc_item_replace_suffix(dc_item_cursor at, const dc_object_id& id) {
    QV_TRY(require_suffix(at));
    if (dc_value_encode(&id, sizeof id, id_type, dc_item_suffix_ptr(at)) == failed)
        return refused(DC_ERR_PARAMETER);
    return DC_OK;
}

dc_error dc_item_remove_suffix(dc_item_cursor at) {
    QV_TRY(require_suffix(at));
    dc_item_resize(at, dc_item_bare_value(at).size());
    dc_item_set_type(at, at.header().type_byte & ~dc_item_header::id_suffix);
    return DC_OK;
}

}  // namespace qv::dc
