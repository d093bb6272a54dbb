#include "dc/object/objects.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <quillmarsh/commo.h>

#include "base/status.h"
#include "dc/object/values.h"

namespace qv::dc {
namespace {

constexpr std::int32_t default_body_size = 256;
constexpr log_status_code null_drop_status = LOG_STATUS_CODE(DC_ERR_APPLICATION, 1);

struct object_table {
    std::array<dc_obj_slot, 1 + DC_MAX_OBJECTS> slots;  // by handle, so the first is never used
    bool initialised = false;
    void (*drop_listener)(dc_obj_handle) = nullptr;
};

object_table table;

}  // namespace

dc_obj_slot* slot_of(dc_obj_handle object) {
    const auto index = std::size_t(object);
    return index < table.slots.size() && table.slots[index].in_use ? &table.slots[index] : nullptr;
}

void discard(dc_obj_handle& object) {
    if (dc_obj_slot* const slot = slot_of(object)) {
        if (table.drop_listener)
            table.drop_listener(object);
        // A body of the usual size stays with the slot, wiped, for the next object made in it.
        dc_item_buffer kept;
        if (slot->body.allocated == std::size_t(default_body_size)) {
            kept = std::move(slot->body);
            std::memset(kept.bytes.get(), 0, kept.allocated);
            kept.used = 0;
        }
        *slot = {};
        slot->body = std::move(kept);
    }
    object = 0;
}

void set_drop_listener(void (*listener)(dc_obj_handle)) {
    table.drop_listener = listener;
}

dc_error check_body(dc_obj_slot& slot) {
    return dc_items_well_formed(slot.body) ? DC_OK : refused(DC_ERR_BAD_ITEM);
}

dc_object_id dc_id_from_items(dc_item_buffer& body) {
    dc_object_id id = dc_null_id();
    if (const auto at = dc_cursor_find(dc_cursor_first(body), id_item_code); at.valid())
        dc_value_decode(&id, sizeof id, DC_TYPE_ID, dc_item_bare_value(at));
    return id;
}

dc_error dc_put_id_item(const dc_object_id& id, dc_item_buffer& body) {
    dc_item_cursor at = dc_cursor_find(dc_cursor_first(body), id_item_code);
    if (!dc_id_is_null(id)) {
        QV_TRY(at.valid() ? dc_item_set_value(at, id_type, &id, sizeof id)
                          : dc_item_add_value(at, id_type, &id, sizeof id, id_item_code));
        at = dc_cursor_next(at);
    }
    dc_items_delete_if(at, [](std::int32_t code) { return code == id_item_code; });
    return DC_OK;
}

dc_error dc_put_id_and_item(dc_obj_slot& slot, dc_object_id id) {
    QV_TRY(passed_on(dc_put_id_item(id, slot.body)));
    slot.id = dc_id_is_null(id) ? dc_type_id(slot.object_code()) : id;
    return DC_OK;
}

void adopt_body_id(dc_obj_slot& slot) {
    if (const dc_object_id id = dc_id_from_items(slot.body); !dc_id_is_null(id))
        slot.id = id;
}

}  // namespace qv::dc

using namespace qv;
using namespace qv::dc;

dc_error dc_init() {
    if (!table.initialised) {
        errors() = {};
        QV_TRY(passed_on(def_init()));
        table.initialised = true;
    }
    return finished(DC_OK);
}

dc_error dc_create(const dc_ident* object_class, dc_obj_handle* object) {
    return dc_create_sized(object_class, object, default_body_size);
}

dc_error dc_create_sized(const dc_ident* object_class, dc_obj_handle* object, int32_t size) {
    *object = 0;
    QV_TRY(dc_init());
    const auto slot = std::find_if(table.slots.begin() + 1, table.slots.end(),
                                   [](const dc_obj_slot& other) { return !other.in_use; });
    if (slot == table.slots.end())
        return refused(DC_ERR_TOO_MANY_OBJECTS);
    const def_rule_row* const rule = object_class ? def_rule_of_objname(object_class) : nullptr;
    if (!rule)
        return refused(DC_ERR_PARAMETER);
    if (!dc_items_alloc(slot->body, std::size_t(std::max(size, 0))))
        return refused(DC_ERR_NO_MEMORY);

    slot->in_use = true;
    slot->rule = rule;
    slot->id = dc_type_id(slot->object_code());
    slot->cursor = dc_cursor_first(slot->body);
    *object = dc_obj_handle(slot - table.slots.begin());
    return DC_OK;
}

dc_error dc_drop(dc_obj_handle* object) {
    if (!object)
        log_write("dc_drop(null)", null_drop_status);
    if (!object || (*object != 0 && !slot_of(*object)))
        return refused(DC_ERR_BAD_HANDLE);
    discard(*object);
    return finished(DC_OK);
}

dc_object_id dc_id_of(dc_obj_handle object) {
    const dc_obj_slot* const slot = slot_of(object);
    return slot ? slot->id : dc_null_id();
}

dc_error dc_put_id(dc_obj_handle object, dc_object_id id) {
    return with_object(object, [&](dc_obj_slot& slot) { return dc_put_id_and_item(slot, id); });
}

const dc_ident* dc_obj_type_of_h(dc_obj_handle object) {
    const dc_obj_slot* const slot = slot_of(object);
    return slot ? slot->rule->name : nullptr;
}

const dc_ident* dc_obj_type_of_id(dc_object_id id) {
    const def_rule_row* const rule = def_rule_of_objcode(dc_id_code(id));
    return rule ? rule->name : nullptr;
}

int dc_same_obj_type(const dc_ident* a, const dc_ident* b) {
    return a && b && a->code == b->code;
}

dc_error dc_check_obj(dc_obj_handle object) {
    return object == 0 ? failed_check(DC_ERR_BAD_HANDLE) : with_object(object, check_body);
}

dc_error dc_get_obj_data(dc_obj_handle object, void* buffer, int32_t* length) {
    return with_object(object, [&](dc_obj_slot& slot) -> dc_error {
        QV_TRY(check_body(slot));
        const byte_view items = slot.body.items();
        if (std::exchange(*length, int32_t(items.size())) < std::ssize(items))
            return refused(DC_ERR_OVERFLOW);
        copy_bytes(buffer, items);
        return DC_OK;
    });
}

dc_error dc_exe_make_cmd(dc_obj_handle object, int32_t mode) {
    return with_object(object, [&](dc_obj_slot& slot) -> dc_error {
        if (slot.command_mode != DC_MODE_NONE)
            return refused(DC_ERR_PARAMETER);
        slot.command_mode = mode;
        return DC_OK;
    });
}

int32_t dc_obj_get_mode(dc_obj_handle object) {
    const dc_obj_slot* const slot = slot_of(object);
    return slot ? slot->command_mode : refused(DC_ERR_BAD_HANDLE);
}
