// The steps of storing an object, shared by the calls on objects and on their attachments.
#pragma once

#include <quillmarsh/dc_store.h>

#include "dc/object/objects.h"

namespace qv::dcst {

// Begins to write the object in the store, in the writing transaction it has entered.
dc_error dc_begin_store(dc::dc_obj_slot& slot);

// Checks and writes the body, and ends the object's store. A failure cancels the object.
dc_error dc_write_object(dc_obj_handle object, dc::dc_obj_slot& slot, dc_exchange_fn exchange,
                         dc_walk_record* walk);

dc_error dc_delete_object(dc_obj_handle object, dc::dc_obj_slot& slot);
dc_error dc_fetch_into(dc::dc_obj_slot& slot);

// The stored version's values, less those the body changes, and the body's; the version counts
// up.
dc_error dc_begin_merge_modify(dc::dc_obj_slot& slot);

dc_error store_and_attach(dc_obj_handle object, dc::dc_obj_slot& slot, dc_attachment_fn provider,
                          void* user);

// Asks the provider for the attachment changes of an object whose store has begun.
dc_error run_provider(dc_obj_handle object, dc::dc_obj_slot& slot, dc_attachment_fn provider,
                      void* user);

}  // namespace qv::dcst
