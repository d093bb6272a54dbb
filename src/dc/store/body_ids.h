// The ids in a body between the forms of memory and of the store, and the store's records.
#pragma once

#include <quillmarsh/objst.h>

#include "dc/object/objects.h"

namespace qv::dcst {

// The object's items with every id value and id suffix compressed.
byte_vector compressed_items(const dc::dc_item_buffer& body);

// Expands every id value and id suffix of the body in place.
void expand_ids(dc::dc_item_buffer& body);

// The key under which the store keeps the object: compressed, without version word.
dc_object_id store_key(const dc_object_id& id);

// Reads the records of an object into the buffer's items; objst calls it.
void receive_into(dc::dc_item_buffer* buffer);
int receive_record(dc_object_id id, objst_segment* segment, int32_t index, int last);
bool receive_failed();

}  // namespace qv::dcst
