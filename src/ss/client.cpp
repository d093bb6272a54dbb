// The requests a member makes of a storage server, each one exchange.
#include "ss/client.h"

#include <utility>

#include <quillmarsh/commo.h>

#include "base/status.h"
#include "ss/connection_index.h"
#include "ss/exchange.h"
#include "ss/request_format.h"

namespace qv::ss {
namespace {

constexpr const char* module = "ssclient";
constexpr std::int32_t log_module = 100;

// Runs one exchange on the slot. A failure ends slot 0's conversation, or aborts slot 1 (which
// must then be started again); after success slot 0 is closed unless it is to stay open.
template <typename Body>
std::int32_t on_slot(int slot, Body body, bool keep_single = false) {
    std::int32_t rc = ss_select_slot(slot);
    if (rc != SS_OK)
        return kept(rc);
    exchange().refused = false;
    rc = body();
    dc_drop(&exchange().request);
    if (rc != SS_OK) {
        if (slot == single_slot) {
            ss_end_conv(single_slot);
        } else {
            ss_abort_slot();
            remembered().reopen = exchange().refused;
        }
    } else if (slot == single_slot && !keep_single) {
        ss_close_slot(single_slot);
    }
    return kept(rc);
}

std::int32_t request(std::int32_t code, dc_object_id id, std::int32_t parameter, bool end) {
    QV_TRY(ss_request_build(code, id, parameter));
    return ss_flush_request(end);
}

// A request and its end, and the partner's end objects.
std::int32_t simple(std::int32_t code, dc_object_id id, std::int32_t parameter) {
    QV_TRY(request(code, id, parameter, true));
    return ss_commit_conv(false);
}

// Reads the reply; a NAck or refusal that came without an error indication also fails.
std::int32_t read_reply() {
    QV_TRY(ss_read_reply());
    const reply& answer = exchange().last;
    exchange().refused = answer.code == refusal || answer.code == nack;
    if (answer.code == refusal)
        return SS_DC_FAILED;
    if (answer.code == nack)
        return answer.parameter != 0 ? answer.parameter : SS_DC_FAILED;
    return SS_OK;
}

std::int32_t receive_object(dc_object_id id, dc_obj_handle& object) {
    const dc_ident* const object_class = class_of(id);
    if (!object_class)
        return SS_DC_FAILED;
    QV_TRY(SS_CHECKED(dc_receive_obj(current_conversation(), object_class, &object, true), module));
    // Another object than the one asked for is not taken for it.
    if (dc_id_compare(dc_id_of(object), id) == DC_ID_DIFFERENT) {
        ss_trace("obj id?", __LINE__, dc_id_code(dc_id_of(object)), dc_id_code(id));
        dc_drop(&object);
        return SS_ABORTED;
    }
    return SS_OK;
}

// The three code-11 requests that name the storage server, the member and, if given, the object.
std::int32_t send_update_ids(const dc_object_id* object_id) {
    QV_TRY(request(update_under_server, remembered().storage_server, 0, false));
    QV_TRY(request(update_under_server, remembered().member, 0, !object_id));
    return object_id ? request(update_under_server, *object_id, 0, true) : SS_OK;
}

std::int32_t open_attachment_file(std::int32_t answer, std::int32_t number, os_handle file) {
    const dc_conv_handle conversation = current_conversation();
    QV_TRY(SS_CHECKED(dc_send_open_attachment(conversation, number), module));
    QV_TRY(SS_CHECKED(dc_send_attachment(conversation, number, file), module));
    if ((answer & SS_ATT_CLOSE_FILE) && OS_close_file(file) != OS_OK) {
        ss_abort_slot();
        return 2;
    }
    return SS_OK;
}

}  // namespace

remembered_ids& remembered() {
    static remembered_ids ids;
    return ids;
}

const dc_ident* class_of(dc_object_id id) {
    return dc_obj_type_of_id(id);
}

std::int32_t resume_standing() {
    remembered_ids& ids = remembered();
    if (!std::exchange(ids.reopen, false) || exchange().slots[standing_slot].open ||
        dc_id_is_null(ids.storage_server))
        return SS_OK;
    std::int32_t answer = 0;
    return SS_start_conversation(ids.storage_server, ids.member, &answer);
}

}  // namespace qv::ss

using namespace qv;
using namespace qv::ss;

int32_t SS_start_conversation(dc_object_id storage_server, dc_object_id member, int32_t* answer) {
    exchange_state& state = exchange();
    connection_record record{};
    if (dc_ss_connection_of(storage_server, record.data()) != 0)
        return kept(SS_NO_CONNECTION);
    state.wanted = record;
    conversation_slot& standing = state.slots[standing_slot];
    if (standing.open) {
        ss_trace("SSclean c", __LINE__, standing.conversation, 0);
        dc_conv_deallocate(&standing.conversation, true);
        standing = {};
    }
    dc_conv_handle conversation = -1;
    if (const dc_error rc = dc_conv_allocate(ss_connector, &conversation); rc != DC_OK) {
        add_note(standing_slot, rc, dc_error_detail_of(DC_CLASS_CONVERSATION));
        print_notes(standing_slot, "ss_start_conv");
        return kept(SS_NOT_OPEN);
    }
    standing = {conversation, record, true};
    state.opened = true;
    remembered() = {storage_server, member};
    const std::int32_t rc = on_slot(standing_slot, [&]() -> std::int32_t {
        QV_TRY(request(start_conversation, member, 0, true));
        QV_TRY(ss_turn());
        QV_TRY(read_reply());
        if (answer)
            *answer = exchange().last.parameter;
        return ss_commit_conv(true);
    });
    // A storage server that refuses the start is not asked again behind the caller's back.
    remembered().reopen = false;
    return rc;
}

int32_t SS_stop_conversation(void) {
    exchange_state& state = exchange();
    if (state.slots[standing_slot].open) {
        print_notes(standing_slot, "ss_stop_conv");
        if (ss_select_slot(standing_slot) == SS_OK)
            request(stop_conversation, dc_null_id(), 0, true);
        dc_drop(&state.request);
        ss_close_slot(standing_slot);
    }
    remembered().storage_server = dc_null_id();
    remembered().reopen = false;
    return kept(SS_OK);
}

int32_t SS_set_member_status(dc_object_id id, int32_t status) {
    return on_slot(standing_slot,
                   [&]() -> std::int32_t { return simple(member_status, id, status); });
}

int32_t SS_update_object(dc_obj_handle object, dc_object_id id, int32_t mode) {
    return on_slot(standing_slot, [&]() -> std::int32_t {
        QV_TRY(request(object_transfer, id, mode, false));
        if (const std::int32_t rc = ss_client_send_obj(object)) {
            ss_trace("ss_client_send_obj", __LINE__, rc, 0);
            return rc;
        }
        QV_TRY(ss_send_end());
        return ss_commit_conv(false);
    });
}

int32_t SS_send_object_and_atts(dc_obj_handle object, dc_object_id id,
                                ss_attachment_provider_fn provider, void* user) {
    return on_slot(standing_slot, [&]() -> std::int32_t {
        QV_TRY(request(object_transfer, id, send_with_attachments, false));
        QV_TRY(ss_client_send_obj(object));
        for (;;) {
            std::int32_t number = 0;
            os_handle file = OS_NO_HANDLE;
            const std::int32_t answer = provider(&number, &file, user);
            if (answer == SS_ATT_END)
                break;
            if (answer == SS_ATT_ABORT)
                return 3;
            const std::int32_t kind = answer & SS_ATT_KIND_MASK;
            QV_TRY(request(attachment_header, id, attachment_parameter(kind, number), false));
            if (kind == SS_ATT_FILE || kind == SS_ATT_FILE_2) {
                if (const std::int32_t rc = open_attachment_file(answer, number, file)) {
                    if (answer & SS_ATT_CLOSE_FILE)
                        OS_close_file(file);
                    return rc;
                }
            }
        }
        QV_TRY(ss_send_end());
        return ss_commit_conv(false);
    });
}

int32_t SS_fetch_object(dc_object_id id, dc_obj_handle* object, int32_t* attachment_count) {
    *object = 0;
    const std::int32_t rc = on_slot(standing_slot, [&]() -> std::int32_t {
        QV_TRY(
            request(object_transfer, id, attachment_count ? fetch_with_count : fetch_object, true));
        QV_TRY(ss_turn());
        QV_TRY(read_reply());
        if (attachment_count)
            *attachment_count = exchange().last.parameter;
        QV_TRY(receive_object(id, *object));
        if (ss_commit_conv(true) != SS_OK) {
            ss_trace("ss_commit_conv", __LINE__, 0, 0);
            return SS_DC_FAILED;
        }
        return SS_OK;
    });
    if (rc != SS_OK)
        dc_drop(object);
    return rc;
}

int32_t SS_fetch_object_and_atts(dc_object_id id, dc_obj_handle* object, int32_t selector,
                                 int headers_only, ss_attachment_supplier_fn supplier, void* user) {
    *object = 0;
    const std::int32_t rc = on_slot(standing_slot, [&]() -> std::int32_t {
        QV_TRY(request(object_transfer, id,
                       headers_only ? fetch_attachment_headers : fetch_with_attachments, false));
        QV_TRY(request(object_transfer, dc_null_id(), selector, true));
        QV_TRY(ss_turn());
        QV_TRY(read_reply());
        QV_TRY(receive_object(id, *object));
        const dc_conv_handle conversation = current_conversation();
        for (;;) {
            int is_attachment = 0;
            const dc_ident* next = nullptr;
            const dc_error peeked = dc_peek_any(conversation, &is_attachment, &next);
            if (peeked == DC_NO_RECORD || (peeked == DC_OK && !is_attachment))
                break;
            QV_TRY(SS_CHECKED(peeked, module));
            std::int32_t number = 0;
            QV_TRY(SS_CHECKED(dc_receive_open_attachment(conversation, &number), module));
            os_handle file = OS_NO_HANDLE;
            const std::int32_t answer = supplier(number, &file, user);
            if (answer & SS_ATT_SUPPLIER_ABORT) {
                ss_abort_slot();
                return 3;
            }
            QV_TRY(SS_CHECKED(headers_only ? dc_receive_attachment_header(conversation, file)
                                           : dc_receive_attachment(conversation, 0, file),
                              module));
            std::uint32_t position = 0;
            OS_seek_file(file, 0, OS_SEEK_START, &position);
            if (answer & SS_ATT_CLOSE_FILE)
                OS_close_file(file);
        }
        return ss_commit_conv(true);
    });
    if (rc != SS_OK)
        dc_drop(object);
    return rc;
}

int32_t SS_query_set(int32_t object_type, dc_set_handle set, dc_object_id id) {
    const bool own_conversation =
        object_type >= SS_QUERY_OBJECTS && object_type <= SS_QUERY_SERVERS;
    return on_slot(own_conversation ? single_slot : standing_slot, [&] {
        QV_TRY(request(query_set, id, object_type, false));
        QV_TRY(ss_send_set(set, true));
        QV_TRY(ss_turn());
        QV_TRY(read_reply());
        QV_TRY(ss_receive_set(set, true));
        return ss_commit_conv(true);
    });
}

int32_t SS_pair_request(dc_set_handle set, dc_object_id first, dc_object_id second) {
    return on_slot(standing_slot, [&]() -> std::int32_t {
        QV_TRY(request(pair, first, 0, false));
        QV_TRY(request(pair, second, 0, false));
        if (set)
            QV_TRY(ss_send_set(set, true));
        QV_TRY(ss_send_end());
        return ss_commit_conv(false);
    });
}

int32_t SS_pair_request_direct(dc_set_handle set, dc_object_id id) {
    return on_slot(
        single_slot,
        [&]() -> std::int32_t {
            QV_TRY(request(pair, id, 1, false));
            if (set)
                QV_TRY(ss_send_set(set, true));
            QV_TRY(ss_send_end());
            return ss_commit_conv(false);
        },
        true);
}

dc_object_id SS_parent_query(dc_object_id id) {
    const std::int32_t rc = on_slot(single_slot, [&]() -> std::int32_t {
        QV_TRY(request(parent_server, id, 0, true));
        QV_TRY(ss_turn());
        QV_TRY(read_reply());
        return ss_commit_conv(true);
    });
    return rc == SS_OK ? exchange().last.id : dc_null_id();
}

int32_t SS_initial_refresh_question(dc_object_id member, int* needed) {
    *needed = 0;
    return on_slot(single_slot, [&]() -> std::int32_t {
        QV_TRY(request(refresh_question, member, 1, true));
        QV_TRY(ss_turn());
        QV_TRY(read_reply());
        *needed = exchange().last.parameter == 0;
        return ss_commit_conv(true);
    });
}

int32_t SS_update_under_server(dc_obj_handle object, dc_object_id first, dc_object_id second,
                               int32_t kind) {
    const dc_object_id own = dc_id_of(object);
    const std::int32_t rc = on_slot(single_slot, [&]() -> std::int32_t {
        QV_TRY(request(update_under_server, first, kind == 1 ? update_new : update_changed, false));
        QV_TRY(send_update_ids(&own));
        return ss_commit_conv(false);
    });
    if (rc != SS_OK)
        return rc;
    ssmember_define_parent(first, remembered().storage_server);
    return SS_update_object(object, second, send_update);
}

int32_t SS_fetch_two_ids(dc_object_id id, dc_object_id* first, dc_object_id* second) {
    *first = *second = dc_null_id();
    return on_slot(single_slot, [&]() -> std::int32_t {
        QV_TRY(request(two_ids, id, 0, true));
        QV_TRY(ss_turn());
        QV_TRY(read_reply());
        *first = exchange().last.id;
        QV_TRY(read_reply());
        *second = exchange().last.id;
        return ss_commit_conv(true);
    });
}

int32_t SS_delete_update(dc_obj_handle object, dc_object_id id) {
    const dc_error mode = dc_exe_make_cmd(object, DC_MODE_DELETE);
    if (mode != DC_OK && mode != DC_ERR_PARAMETER)
        return kept(SS_DC_FAILED);
    const std::int32_t updated = SS_update_object(object, id, send_update);
    if (updated != SS_OK && updated != SS_NOT_HELD) {
        log_write("SS_update_object(SS_NODE_OBJECT_UPDATE_NO_QUEUED)",
                  LOG_STATUS_CODE(updated, log_module));
        return kept(updated);
    }
    return on_slot(single_slot, [&]() -> std::int32_t {
        QV_TRY(request(update_under_server, id, update_deleted, false));
        QV_TRY(send_update_ids(nullptr));
        return ss_commit_conv(false);
    });
}

int32_t SS_manage_object(dc_object_id id, int32_t mode) {
    return on_slot(standing_slot,
                   [&]() -> std::int32_t { return simple(manage_object, id, mode); });
}

int32_t SS_delete_object(dc_object_id id) {
    return on_slot(standing_slot, [&]() -> std::int32_t { return simple(delete_object, id, 0); });
}

int32_t SS_set_request(dc_object_id id, dc_set_handle set) {
    return on_slot(standing_slot, [&]() -> std::int32_t {
        QV_TRY(request(set_request, id, 0, false));
        QV_TRY(ss_send_set(set, false));
        QV_TRY(ss_send_end());
        QV_TRY(ss_turn());
        QV_TRY(read_reply());
        return ss_commit_conv(true);
    });
}

int32_t SS_ids_into_set(const void* entries, int32_t count, dc_set_handle set) {
    byte_reader in(bytes_at(entries, std::size_t(std::max(count, 0)) * sizeof(id_entry)));
    for (std::int32_t n = 0; n < count; ++n) {
        const auto entry = in.read<id_entry>();
        dc_object_id id{};
        dc_id_from_bytes(&id, entry.id, DC_ID_SIZE);
        dc_id_expand(&id);
        dc_set_item_remove(set, id, 0);
        if (dc_set_item_insert(set, id, entry.value, nullptr) != DC_OK)
            return kept(SS_DC_FAILED);
    }
    return kept(SS_OK);
}
