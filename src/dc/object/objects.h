// The table of objects, and an object's id.
#pragma once

#include <cstdint>
#include <utility>

#include <quillmarsh/dc.h>

#include "dc/object/error.h"
#include "dc/object/items.h"

namespace qv::dc {

enum class store_state : std::int32_t { idle = 1, creating = 2, fetched = 3, modifying = 4 };

struct dc_obj_slot {
    bool in_use = false;
    dc_object_id id{};  // the type id of its class until it has one of its own
    dc_error last_error = DC_OK;
    const def_rule_row* rule = nullptr;
    dc_item_buffer body;
    dc_item_cursor cursor;              // in the body, where dc_find_attr left it
    dc_item_buffer stored;              // the store's version, during a modify
    std::int32_t attachment_count = 0;  // 0 until they are counted, then one more than there are
    store_state state = store_state::idle;
    std::int32_t command_mode = DC_MODE_NONE;

    std::int32_t object_code() const { return rule->name->code; }
};

// Null for a handle that is not in use; nothing is recorded.
dc_obj_slot* slot_of(dc_obj_handle object);

// The frame of a public call on an object. Runs `work(slot)`, keeps a failure that it records as
// the object's last error, and clears the process's record on success.
template <typename Work>
dc_error with_object(dc_obj_handle object, Work work, int position = __builtin_LINE()) {
    dc_obj_slot* const slot = slot_of(object);
    if (!slot)
        return refused(DC_ERR_BAD_HANDLE, position);
    const std::uint32_t failures = errors().failures;
    const dc_error result = work(*slot);
    if (result != DC_OK && errors().failures != failures && slot->in_use)
        slot->last_error = errors().last.number;
    return finished(result);
}

// Drops an object without touching the record of the last error, and clears the variable.
void discard(dc_obj_handle& object);

// The frame of a public call that makes an object: `fill(slot)` gets a new one, which is dropped
// again if that fails. *made is written last, so it may be the variable of an object in use.
template <typename Fill>
dc_error make_object(const dc_ident* object_class, dc_obj_handle* made, Fill fill) {
    dc_obj_handle object = 0;
    dc_error result = passed_on(dc_create(object_class, &object));
    if (result == DC_OK)
        result = with_object(object, fill);
    if (result != DC_OK)
        discard(object);
    *made = object;
    return result;
}

// Drops its object when it goes.
class owned_object {
public:
    owned_object() = default;
    owned_object(const owned_object&) = delete;
    owned_object& operator=(const owned_object&) = delete;
    ~owned_object() { discard(handle_); }

    operator dc_obj_handle() const { return handle_; }

    // For a call that makes an object; the one held so far is dropped.
    dc_obj_handle* out() {
        discard(handle_);
        return &handle_;
    }

    dc_obj_handle release() { return std::exchange(handle_, 0); }

private:
    dc_obj_handle handle_ = 0;
};

// Has `listener` told of each object that is dropped.
void set_drop_listener(void (*listener)(dc_obj_handle object));

// DC_ERR_BAD_ITEM unless the body consists of whole items.
dc_error check_body(dc_obj_slot& slot);

// The id in the first id item; the null id when there is none that can be read.
dc_object_id dc_id_from_items(dc_item_buffer& body);

// Leaves the body with that one id item or, for a null id, with none.
dc_error dc_put_id_item(const dc_object_id& id, dc_item_buffer& body);

// The same, and sets the slot's id.
dc_error dc_put_id_and_item(dc_obj_slot& slot, dc_object_id id);

// The slot takes the id of its body, if that has one.
void adopt_body_id(dc_obj_slot& slot);

}  // namespace qv::dc
