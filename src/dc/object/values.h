// Attribute values between a caller's form, as <quillmarsh/dc.h> describes it, and the stored one.
#pragma once

#include <cstdint>

#include <quillmarsh/dc.h>

#include "dc/object/items.h"

namespace qv::dc {

// The types of the id item, and of any value taken as its stored bytes.
inline constexpr def_type id_type{DC_TYPE_ID, DC_ID_SIZE, DC_ID_SIZE, 0};
inline constexpr def_type raw_type{DC_TYPE_BYTES, 0, DC_MAX_BODY_SIZE, 0};

// These three answer -1 when they fail: the stored size; the same, of what was written to `to`; the
// length of the caller's form. A negative `size` is no limit.
std::int32_t dc_value_size(const def_type& type, std::int32_t length);
std::int32_t dc_value_encode(const void* value, std::int32_t length, const def_type& type,
                             std::uint8_t* to);
std::int32_t dc_value_decode(void* to, std::int32_t size, dc_attr_type type, byte_view stored);

// The calls below that return a dc_error record their failures, after which the item is as it was.
// All but dc_item_add_value need a valid cursor.

// The stored value without its id suffix.
byte_span dc_item_bare_value(dc_item_cursor at);

dc_error dc_item_get_value(dc_item_cursor at, const def_type& type, void* buffer,
                           std::int32_t* length);

// Drops the id suffix.
dc_error dc_item_set_value(dc_item_cursor at, const def_type& type, const void* value,
                           std::int32_t length);

// A new item before the cursor's, or at the end; the cursor then stands on it.
dc_error dc_item_add_value(dc_item_cursor& at, const def_type& type, const void* value,
                           std::int32_t length, std::int32_t code);

// The suffix's DC_ID_SIZE bytes and its id: null when there is none.
std::uint8_t* dc_item_suffix_ptr(dc_item_cursor at);
dc_object_id dc_item_suffix_id(dc_item_cursor at);

// The second adds nothing for a null id.
dc_error dc_item_add_suffix(dc_item_cursor at, const dc_object_id& id);
dc_error dc_item_put_suffix(dc_item_cursor at, const dc_object_id& id);

dc_error dc_item_replace_suffix(dc_item_cursor at, const dc_object_id& id);
dc_error dc_item_remove_suffix(dc_item_cursor at);

}  // namespace qv::dc
