// Finding an object's values by attribute.
#pragma once

#include <cstdint>

#include "dc/object/objects.h"

namespace qv::dc {

// The attribute's row in the object's class; DC_ERR_UNKNOWN_ITEM when it has none.
dc_error find_rule(const dc_obj_slot& slot, const dc_ident* attribute, const def_rule_row*& rule);

// The row of an item's attribute; null for the id item and for what the class does not know.
const def_rule_row* rule_of_item(const dc_obj_slot& slot, dc_item_cursor at);

// Puts the slot's cursor on the attribute's n-th value. DC_ERR_NO_ITEM is not recorded.
dc_error dc_find_attr(dc_obj_slot& slot, const dc_ident* attribute, const def_rule_row*& rule,
                      std::int32_t n = 0);

// Leaves the slot's cursor at the end of the body.
dc_error dc_count_attr_items(dc_obj_slot& slot, const dc_ident* attribute,
                             const def_rule_row*& rule, std::int32_t& count);

}  // namespace qv::dc
