// The hook by which a storage server's member takes part in the store's operations.
#include <strings.h>

#include <cstdio>

#include "dc/object/error.h"
#include "dc/store/store_state.h"

namespace qv::dcst {

bool ss_applies(dc_obj_handle object) {
    return dc_ss_hook_applies(object) != DC_SS_NOT_SERVED;
}

namespace {

// What the member has taken is sent at this transaction's commit, even when the hook is disarmed
// before it, and dropped at its cancel.
dc_error kept_by_member(std::int32_t rc) {
    if (rc != 0)
        return dc::refused(DC_ERR_INTERNAL);
    store().hook.pending = true;
    return DC_OK;
}

}  // namespace

dc_error ss_pending_object(std::int32_t kind, dc_obj_handle object, byte_view record,
                           dc_object_id id) {
    const ss_hook& hook = store().hook;
    return kept_by_member(hook.member->pending_object(
        kind, object, record.empty() ? nullptr : record.data(), std::int32_t(record.size()),
        hook.first_id, id, hook.second_id, hook.answer == DC_SS_SPECIAL));
}

dc_error ss_pending_attachment(dc_obj_handle object, const char* path, std::int32_t number) {
    return kept_by_member(store().hook.member->pending_attachment(object, path, number));
}

dc_error ss_pending_removal(dc_obj_handle object, std::int32_t number) {
    return kept_by_member(store().hook.member->pending_removal(object, number));
}

}  // namespace qv::dcst

using namespace qv;
using namespace qv::dcst;

void dc_ss_hook_set_member(const dc_ss_member* member) {
    store().hook.member = member;
}

void dc_ss_hook_arm(dc_ss_predicate_fn predicate, const char* database_name) {
    // A cached answer holds for its object alone, not for the next one made in its handle.
    dc::set_drop_listener(dc_ss_hook_forget);
    ss_hook& hook = store().hook;
    hook.armed = predicate != nullptr;
    if (database_name) {
        hook.predicate = predicate;
        std::snprintf(hook.database.data(), hook.database.size(), "%s", database_name);
    }
    hook.asked = 0;
}

int32_t dc_ss_hook_applies(dc_obj_handle object) {
    ss_hook& hook = store().hook;
    if (!hook.armed || !hook.predicate || !hook.member ||
        strcasecmp(store().name.data(), hook.database.data()) != 0)
        return DC_SS_NOT_SERVED;
    if (hook.asked != object) {
        hook.first_id = dc_null_id();
        hook.second_id = dc_null_id();
        hook.answer = hook.predicate(object, &hook.first_id, &hook.second_id);
        hook.asked = object;
    }
    return hook.answer;
}

void dc_ss_hook_forget(dc_obj_handle object) {
    if (store().hook.asked == object)
        store().hook.asked = 0;
}
