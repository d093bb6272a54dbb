// Objects and bodies made from others.
#pragma once

#include "dc/object/attribute_list.h"

namespace qv::dc {

// The target loses its items of the `removed` codes, or all when that list is empty, and gains the
// source's: its id item and those of the `kept` codes, or all when that list is empty. After
// DC_ERR_OVERFLOW the target is as it was. The two must be different buffers.
dc_error dc_items_merge(const code_list& removed, dc_item_buffer& target, const code_list& kept,
                        const dc_item_buffer& source);

}  // namespace qv::dc
