// Bringing the member's copies in step with its storage servers.
#include <quillmarsh/commo.h>

#include "base/status.h"
#include "base/text.h"
#include "ss/client.h"
#include "ss/connection_index.h"
#include "ss/exchange.h"
#include "ss/request_format.h"

namespace qv::ss {
namespace {

constexpr std::int32_t log_module = 100;

// What the storage server's value of a member of a set says of the object.
enum object_value : std::uint32_t {
    value_new = 1,
    value_changed = 2,
    value_refresh = 4,
    value_gone = 8
};

bool tracing() {
    return member().trace_options & trace_steps;
}

void report_progress(char letter, std::int32_t first, std::int32_t second) {
    process_report_state(PROCESS_ACTIVE, format("%c[%3d(%d)]", letter, first, second).c_str());
}

// A new set that deletes itself.
class owned_set {
public:
    owned_set() { dc_set_create(&handle_, DC_SET_VALUES); }
    owned_set(const owned_set&) = delete;
    ~owned_set() { dc_set_delete(&handle_); }
    operator dc_set_handle() const { return handle_; }

private:
    dc_set_handle handle_ = 0;
};

// The members of a set, read before they are worked on, so that the work may change the set.
std::vector<std::pair<dc_object_id, std::uint32_t>> members_of(dc_set_handle set) {
    std::vector<std::pair<dc_object_id, std::uint32_t>> members;
    dc_object_id id = dc_null_id();
    std::uint32_t value = 0;
    while (dc_set_get_next(set, &id, &value) == DC_OK && !dc_id_is_null(id))
        members.emplace_back(id, value);
    return members;
}

std::int32_t fetch_and_store(dc_object_id id) {
    dc_obj_handle object = 0;
    QV_TRY(SS_fetch_object(id, &object, nullptr));
    const std::int32_t rc = ssm_store_obj_local(object);
    dc_drop(&object);
    return rc;
}

// One object of a storage server's list: the status, or SS_NOT_HELD to skip it.
std::int32_t handle_object(dc_object_id member_id, dc_object_id id, std::uint32_t value) {
    if (value == 0)
        return ssm_manage_objects(member_id, id, SS_QUERY_MANAGE_OBJECTS);
    dc_object_id local = dc_null_id(), stored = dc_null_id();
    QV_TRY(SS_fetch_two_ids(id, &local, &stored));
    dc_obj_handle object = 0;
    if (value != value_gone)
        QV_TRY(SS_fetch_object(id, &object, nullptr));
    std::int32_t rc = SS_OK;
    if (value == value_new) {
        rc = ssm_store_obj_local(object);
    } else {
        const std::int32_t mode = value == value_refresh ? 0 : value == value_new ? 1 : 2;
        const std::int32_t decision = member().decision(object, mode);
        if (decision == SS_DECIDE_DELETE) {
            rc = ssm_delete_obj_local(dc_id_is_null(local) ? id : local);
            if (rc == SS_OK)
                rc = ssm_manage_objects(member_id, id, 9);
            if (rc == SS_OK)
                rc = SS_delete_object(id);
        } else if (decision == SS_DECIDE_STORE) {
            rc = ssm_store_obj_local(object);
        }
        if (rc == SS_OK && (decision == SS_DECIDE_KEEP || decision == SS_DECIDE_STORE) &&
            value != value_changed) {
            // A refusal that lets the refresh go on, with the same storage server.
            rc = SS_manage_object(id, refresh_mode);
            if (rc == 15)
                rc = resume_standing();
            if (rc == SS_OK)
                rc = ssm_manage_objects(member_id, id, SS_QUERY_REFRESH);
        }
    }
    dc_drop(&object);
    return rc;
}

std::int32_t synchronise_with(dc_object_id member_id, dc_object_id server) {
    std::int32_t answer = 0;
    QV_TRY(SS_start_conversation(server, member_id, &answer));
    owned_set objects;
    std::int32_t rc =
        SS_query_set(answer ? SS_QUERY_OBJECTS : SS_QUERY_OBJECTS_AGAIN, objects, server);
    std::int32_t seen = 0, handled = 0;
    std::uint32_t flags = 0;
    for (auto [id, value] : rc == SS_OK ? members_of(objects) : decltype(members_of(0)){}) {
        flags |= value;
        if (answer)
            value = value_refresh;
        report_progress('P', ++seen, handled);
        const std::int32_t done = handle_object(member_id, id, value);
        if (done == SS_OK)
            ++handled;
        else if (done != SS_NOT_HELD)
            dc_set_item_remove(objects, id, 0);
        // The next object is worked on whatever became of this one; should the server not be
        // reached again, the next requests say so.
        if (done != SS_OK)
            resume_standing();
    }
    if (rc == SS_OK)
        rc = answer ? SS_set_member_status(member_id, 0) : SS_pair_request_direct(objects, server);
    if (tracing())
        log_entry(nullptr, LOG_CLASS_INFO,
                  format("SSM_refresh:  %d (%d )parents. Flags:%x", seen, handled, flags).c_str(),
                  nullptr);
    SS_stop_conversation();
    return rc;
}

}  // namespace
}  // namespace qv::ss

using namespace qv;
using namespace qv::ss;

int32_t ssm_store_obj_local(dc_obj_handle object) {
    if (dc_start_writing(0) != DC_OK)
        return SS_DC_FAILED;
    const dc_error mode = dc_exe_make_cmd(object, DC_MODE_STORE_WITH_ID);
    if ((mode != DC_OK && mode != DC_ERR_PARAMETER) ||
        dc_store_obj_and_att(object, nullptr, nullptr) != DC_OK || dc_commit() != DC_OK) {
        dc_cancel();
        return SS_DC_FAILED;
    }
    return SS_OK;
}

int32_t ssm_delete_obj_local(dc_object_id id) {
    if (dc_start_writing(0) != DC_OK)
        return SS_DC_FAILED;
    const dc_error deleted = dc_delete(id);
    if ((deleted != DC_OK && deleted != DC_ERR_NO_OBJECT) || dc_commit() != DC_OK) {
        dc_cancel();
        return SS_DC_FAILED;
    }
    return SS_OK;
}

int32_t ssm_manage_objects(dc_object_id member_id, dc_object_id parent, int32_t type) {
    owned_set objects;
    QV_TRY(SS_query_set(type == 9 ? SS_QUERY_REFRESH : type, objects, parent));
    std::uint32_t flags = 0;
    std::int32_t handled = 0;
    for (auto [id, value] : members_of(objects)) {
        if (type == SS_QUERY_REFRESH)
            value = value_refresh;
        else if (type == 9)
            value = value_gone;
        flags |= value;
        report_progress('M', handled, 0);
        if (value == value_new || value == value_changed || value == value_refresh) {
            const std::int32_t rc = fetch_and_store(id);
            if (rc == SS_NOT_HELD) {
                QV_TRY(resume_standing());
                continue;
            }
            QV_TRY(rc);
            ++handled;
        } else if (value == value_gone) {
            if (ssm_delete_obj_local(id) != SS_OK)
                dc_set_item_remove(objects, id, 0);
            else
                ++handled;
        }
    }
    if (type != 8 && handled > 0)
        QV_TRY(SS_pair_request(objects, member_id, parent));
    if (tracing())
        log_entry(nullptr, LOG_CLASS_INFO,
                  format("SSM_manage_objects : %d (Flags:%x) ", handled, flags).c_str(), nullptr);
    return type == 9 ? ssm_manage_objects(member_id, parent, 8) : SS_OK;
}

int32_t ssm_synchronize_with_sservers(dc_object_id member_id) {
    member_state& state = member();
    if (tracing())
        log_entry(nullptr, LOG_CLASS_INFO, "ssm_synchronize_with_sservers", nullptr);
    if (!state.decision) {
        log_write("ssm_synchronize_with_sservers (par-ctrl)", LOG_STATUS_CODE(0, log_module));
        return -1;
    }
    const std::int32_t conversations = dc_conv_count();
    dc_ss_hook_arm(nullptr, nullptr);
    process_report_state(PROCESS_IDLE, "S[  0(0)]");
    report_progress('S', 0, 0);
    std::int32_t rc = SS_OK;
    {
        owned_set servers;
        rc = SS_query_set(SS_QUERY_SERVERS, servers, dc_null_id());
        if (rc == SS_OK)
            for (const auto& [server, value] : members_of(servers))
                if ((rc = synchronise_with(member_id, server)) != SS_OK)
                    break;
    }
    dc_ss_hook_arm(state.predicate, nullptr);
    if (rc != SS_OK) {
        SS_stop_conversation();
        log_write("ssm_synchronize_with_sservers ", LOG_STATUS_CODE(rc, log_module));
        return rc;
    }
    if (dc_conv_count() != conversations)
        log_write("ssm_synch(Conv not deallocated)", LOG_STATUS_CODE(dc_conv_count(), log_module));
    return SS_OK;
}

int32_t dc_ss_member_initial_refresh(void) {
    int needed = 0;
    if (const int32_t rc = SS_initial_refresh_question(member().member, &needed); rc != SS_OK) {
        log_write("dc_ss_member_initial_refresh", LOG_STATUS_CODE(rc, log_module));
        return rc;
    }
    return needed ? ssm_synchronize_with_sservers(member().member) : SS_OK;
}
