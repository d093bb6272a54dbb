// The hook by which a storage server's member takes part in the store's operations.
#include <strings.h>

#include <cstdio>

#include "dc/store/store_state.h"

namespace qv::dcst {

bool ss_applies(dc_obj_handle object) {
    return dc_ss_hook_applies(object) != DC_SS_NOT_SERVED;
}

}  // namespace qv::dcst

using namespace qv;
using namespace qv::dcst;

void dc_ss_hook_set_member(const dc_ss_member* member) {
    store().hook.member = member;
}

void dc_ss_hook_arm(dc_ss_predicate_fn predicate, const char* database_name) {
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
