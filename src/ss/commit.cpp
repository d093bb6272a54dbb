// Sending a committed transaction's served objects and attachments to their storage servers.
#include <quillmarsh/commo.h>

#include "base/status.h"
#include "dc/object/items.h"
#include "dc/object/objects.h"
#include "ss/client.h"
#include "ss/connection_index.h"
#include "ss/exchange.h"
#include "ss/pending.h"
#include "ss/request_format.h"

namespace qv::ss {
namespace {

constexpr std::int32_t no_connection = 13;
constexpr std::int32_t file_log_module = 3;

// Hands a pending object's body to the object builder.
dc_error obj_buff_provider(byte_view body, dc::dc_obj_slot& slot) {
    // The body must leave room for the head that goes with it, so the limit is the maximum less
    // the head size. A longer body is refused before the slot is touched.
    if (body.size() > DC_MAX_BODY_SIZE - dc::head_size) {
        log_write("SSM obj_buff_provider: buffer mismatch (length) ",
                  LOG_STATUS_CODE(body.size(), member_log_module));
        return dc::refused(DC_ERR_OVERFLOW);
    }
    if (!dc::dc_items_append(slot.body, body))
        return dc::refused(DC_ERR_OVERFLOW);
    dc::adopt_body_id(slot);
    return DC_OK;
}

// The object again, from its kept body, or for a deletion an empty one that asks for it.
dc_obj_handle rebuild(const pending_object& node) {
    // A zero result means failure, and send_pending tests for just that. On success the caller
    // owns the handle and must drop it.
    dc_obj_handle made = 0;
    // A deletion finds its class from the id alone; the other kinds take it from object_code and
    // fill the object from node.body.
    if (node.kind == DC_SS_DELETED) {
        const dc_ident* const object_class = dc_obj_type_of_id(node.id);
        if (!object_class || dc_create(object_class, &made) != DC_OK)
            return 0;
        if (dc_exe_make_cmd(made, DC_MODE_DELETE) != DC_OK || dc_put_id(made, node.id) != DC_OK)
            dc_drop(&made);
        return made;
    }
    const dc_ident object_class{0, node.object_code};
    dc::make_object(&object_class, &made,
                    [&](dc::dc_obj_slot& slot) { return obj_buff_provider(node.body, slot); });
    if (made && dc_put_id(made, node.id) != DC_OK)
        dc_drop(&made);
    return made;
}

// Hands the pending attachments of one object to the send, one per call.
struct attachment_walk {
    std::vector<pending_attachment>* entries;
    dc_obj_handle owner;
    std::size_t next = 0;
};

// The position is kept in the walk between calls and moves past an entry before the entry is
// judged. With entries of state 0, another owner and a match, the first call yields the third and
// leaves next at 3, and the second returns SS_ATT_END.
std::int32_t provide_attachment(std::int32_t* number, os_handle* file, void* user) {
    auto& walk = *static_cast<attachment_walk*>(user);
    while (walk.next < walk.entries->size()) {
        const pending_attachment& entry = (*walk.entries)[walk.next++];
        if (entry.state == 0 || entry.owner != walk.owner)
            continue;
        *number = entry.number;
        // Without a path only the number is handed over, and file stays unset.
        if (entry.path.empty())
            return SS_ATT_NUMBER;
        if (const os_rc rc =
                OS_open_file(entry.path.c_str(), file, OS_OPEN_READ_ONLY | OS_SHARE_READ, 0, false);
            rc != OS_OK) {
            log_write(("SSM file access error(OPEN_FOR_READ) " + entry.path).c_str(),
                      LOG_STATUS_CODE(rc, file_log_module));
            return SS_ATT_ABORT;
        }
        // The send takes over the open handle and closes it.
        return SS_ATT_FILE | SS_ATT_CLOSE_FILE;
    }
    return SS_ATT_END;
}

std::int32_t send_deletion(const pending_object& node, dc_obj_handle object) {
    // connect_to reuses a conversation to the same server whatever member id it was started with.
    // send_pending has just set that id to null, so the old conversation must go first, and the
    // one made here must go afterwards, lest later sends reuse it.
    disconnect_to_parent();
    if (ssm_connect_to_parent(node.second_id) != 0)
        return no_connection;
    const std::int32_t rc = SS_delete_update(object, node.second_id);
    disconnect_to_parent();
    // An object that the server does not hold is already gone, so the deletion counts as done.
    return rc == SS_NOT_HELD ? SS_OK : rc;
}

std::int32_t send_special(const pending_object& node, dc_obj_handle object) {
    const bool is_new = node.kind == DC_SS_NEW;
    const std::int32_t connected = is_new && member().parent
                                       ? connect_to(member().parent(object))
                                       : ssm_connect_to_parent(node.second_id);
    if (connected != 0)
        return no_connection;
    // The update must succeed before a new object is managed; QV_TRY returns its failure at once.
    QV_TRY(SS_update_under_server(object, node.second_id, node.first_id, is_new ? 1 : 0));
    if (is_new) {
        const std::int32_t rc = SS_manage_object(node.second_id, refresh_mode);
        // Status 15 passes as success here, beside SS_OK.
        if (rc != SS_OK && rc != 15)
            return rc;
    }
    return SS_OK;
}

std::int32_t send_plain(const pending_object& node, dc_obj_handle object,
                        std::vector<pending_attachment>& attachments) {
    if (ssm_connect_to_parent(node.first_id) != 0) {
        log_trace(LOG_TRACE_ACTIVITY, "ssm_connect_to_parent ssmember");
        return no_connection;
    }
    attachment_walk walk{&attachments, node.object};
    const std::int32_t rc =
        SS_send_object_and_atts(object, node.first_id, provide_attachment, &walk);
    return rc == SS_NOT_HELD ? SS_OK : rc;
}

}  // namespace

std::int32_t send_pending(const pending_object& node,
                          std::vector<pending_attachment>& attachments) {
    dc_obj_handle object = rebuild(node);
    if (!object)
        return SS_DC_FAILED;
    const dc_object_id member_id = member().member;
    std::int32_t rc = SS_OK;
    // Only the deletion branch clears the member id, and no branch returns early, so the object is
    // dropped and the id restored below on success and failure alike.
    if (node.kind == DC_SS_DELETED && node.special) {
        member().member = dc_null_id();
        rc = send_deletion(node, object);
    } else if (node.special) {
        rc = send_special(node, object);
    } else {
        rc = send_plain(node, object, attachments);
    }
    dc_drop(&object);
    member().member = member_id;
    return rc;
}

}  // namespace qv::ss
