// The command mode that an object carries, carried out on the current store.
#include "base/status.h"
#include "dc/store/object_store.h"
#include "dc/store/store_state.h"

namespace qv::dcst {
namespace {

// Needs dc_set_select_context to have been called with a place for the result. The query is given
// the null id before it is prepared.
dc_error select_into(dc_obj_handle query, dc::dc_obj_slot& slot) {
    QV_TRY(dc_tx_require(false));
    QV_TRY(dc::passed_on(dc::dc_put_id_and_item(slot, dc_null_id())));
    const select_context& context = store().select;
    if (!context.result)
        return dc::refused(DC_ERR_PARAMETER);
    QV_TRY(dc::passed_on(dc_select_prepare(query)));
    // A first code of 0 means that no classes were named, and null is passed instead of an empty
    // list.
    return dc::passed_on(dc_select(store().index, store().objects,
                                   context.codes[0] ? context.codes.data() : nullptr, query,
                                   context.restricting, context.result));
}

// Each mode checks its transaction and id before it touches the store. DC_MODE_NONE and unknown
// modes succeed without doing anything.
dc_error execute(dc_obj_handle object, dc::dc_obj_slot& slot, dc_exchange_fn exchange,
                 dc_walk_record* walk) {
    const bool has_id = !dc_id_is_null(slot.id);
    switch (slot.command_mode) {
    case DC_MODE_NONE: return DC_OK;
    case DC_MODE_STORE_WITH_ID:
        if (!has_id)
            return dc::refused(DC_ERR_NO_ID);
        [[fallthrough]];
    case DC_MODE_STORE_NEW: {
        // Both store modes end here; they differ only in that DC_MODE_STORE_WITH_ID insists on an
        // id first. The call gets a local copy of the id to work on.
        dc_object_id id = slot.id;
        return dc::passed_on(dc_store_obj(object, 1, &id, nullptr, nullptr));
    }
    case DC_MODE_REFUSED: return dc::refused(DC_ERR_INTERNAL);
    case DC_MODE_MODIFY:
        QV_TRY(dc_tx_require(true));
        if (!has_id)
            return dc::refused(DC_ERR_NO_ID);
        QV_TRY(dc_tx_enter(true, object));
        // The merge must have begun before the slot is marked as modifying, so a failure here
        // leaves state and mode unchanged.
        QV_TRY(cancelled_unless_done(dc_begin_merge_modify(slot)));
        slot.state = dc::store_state::modifying;
        slot.command_mode = DC_MODE_NONE;
        return dc_write_object(object, slot, exchange, walk);
    case DC_MODE_DELETE:
        QV_TRY(dc_tx_require(true));
        if (!has_id)
            return dc::refused(DC_ERR_NO_ID);
        return dc_delete_object(object, slot);
    case DC_MODE_SELECT: return select_into(object, slot);
    case DC_MODE_FETCH:
        QV_TRY(dc_tx_require(false));
        QV_TRY(dc_tx_enter(false, object));
        return dc_fetch_into(slot);
    default: return DC_OK;
    }
}

}  // namespace
}  // namespace qv::dcst

using namespace qv;
using namespace qv::dcst;

dc_error dc_execute_cmd(dc_obj_handle object, dc_exchange_fn exchange, dc_walk_record* walk) {
    return dc::with_object(object, [&](dc::dc_obj_slot& slot) -> dc_error {
        QV_TRY(execute(object, slot, exchange, walk));
        // Looked up again because the command may have released the object, and the old reference
        // would then dangle. After a failed command this is not reached.
        if (dc::dc_obj_slot* const still = dc::slot_of(object))
            still->command_mode = DC_MODE_NONE;
        return DC_OK;
    });
}

// Keeps the caller's result pointer, not a copy of the handle, so the variable must outlive the
// selects that use this context. A null class list means no restriction by class.
dc_error dc_set_select_context(const dc_ident* const* classes, dc_set_handle restricting,
                               dc_set_handle* result) {
    select_context& context = store().select;
    context.codes = {};
    std::size_t count = 0;
    for (; classes && classes[count] && count < DC_SELECT_MAX_CLASSES; ++count) {
        const def_rule_row* const rule = def_rule_of_objname(classes[count]);
        if (!rule) {
            // One unknown class drops the codes gathered so far, so no partial list remains;
            // restricting and result keep their earlier values.
            context.codes = {};
            return dc::refused(DC_ERR_PARAMETER);
        }
        context.codes[count] = rule->name->code;
    }
    context.restricting = restricting;
    context.result = result;
    return dc::finished(DC_OK);
}
