// The member's part in the local store: what a transaction changes is kept until it commits, and
// then sent to the parent storage servers; what the store lacks is fetched from them.
#include <new>

#include <quillmarsh/commo.h>

#include "base/status.h"
#include "base/text.h"
#include "dc/object/objects.h"
#include "ss/client.h"
#include "ss/connection_index.h"
#include "ss/exchange.h"
#include "ss/pending.h"

namespace qv::ss {
namespace {

// Supplies the hooks through which the store reports changes and asks for objects it lacks. The
// pending hooks only collect entries in the shared work; on_commit sends the objects and on_cancel
// discards them, and both delete the attachment files. The fetch hooks connect to the parent for
// one request and disconnect again. A fetched file stays listed in work.retrieved until the store
// returns its handle to on_clean_attachment.
constexpr std::int32_t no_memory = 9;
constexpr std::int32_t file_log_module = 3;
// What a fetch answers the store when the storage server could not be asked.
constexpr dc_error fetch_unavailable = 4;

pending_work work;

// Runs a step that keeps an entry; when it cannot, for want of memory, the entry's log line.
template <typename Step>
bool kept(const char* entry, Step step) {
    // The hooks are called by the store through plain function pointers, so running out of memory
    // must end here as a result and not leave as an exception.
    try {
        if (step())
            return true;
    } catch (const std::bad_alloc&) {
    }
    // A step that returns false, as when an object's data cannot be read, is logged with this same
    // code.
    log_write(entry, no_memory);
    return false;
}

void log_file_failure(const char* what, const std::string& path, os_rc rc) {
    log_write(format("SSM file access error%s %s", what, path.c_str()).c_str(),
              LOG_STATUS_CODE(rc, file_log_module));
}

// A failed deletion is logged and goes no further; callers carry on with their next entry.
void delete_file(const std::string& path) {
    if (const os_rc rc = OS_delete_file(path.c_str()); rc != OS_OK)
        log_file_failure("(DELETE)", path, rc);
}

void clear_attachments() {
    for (pending_attachment& entry : work.attachments) {
        // Removals have no path, so only new files are deleted. Entries are emptied but stay in
        // the vector, where free_entry finds them again.
        if (entry.state != 0 && !entry.path.empty())
            delete_file(entry.path);
        entry = {};
    }
}

// ---- The store's calls ----

std::int32_t on_pending_object(std::int32_t kind, dc_obj_handle object, const void*, std::int32_t,
                               dc_object_id first_id, dc_object_id id, dc_object_id second_id,
                               int special) {
    // The whole body, not only the store's first record, so that a long object reaches the
    // storage server complete.
    const bool done = kept("SSMEMBER:(PENDING_OBJECT)", [&] {
        pending_object node{kind, object, first_id, id, second_id, special != 0};
        // A deletion is kept without a body and with object code 0.
        if (kind != DC_SS_DELETED) {
            const dc_ident* const object_class = dc_obj_type_of_h(object);
            // An object whose class is not found takes its code from its id.
            node.object_code = object_class ? object_class->code : dc_id_code(id);
            // The buffer starts at the largest body size; the call then puts the real length in
            // length, to which the body is cut.
            node.body.resize(DC_MAX_BODY_SIZE);
            std::int32_t length = std::int32_t(node.body.size());
            if (dc_get_obj_data(object, node.body.data(), &length) != DC_OK)
                return false;
            node.body.resize(std::size_t(length));
            // Gives back the unused part, which would otherwise stay allocated for each object
            // until the commit.
            node.body.shrink_to_fit();
        }
        // Added last, so an object whose data could not be read never enters the list.
        work.objects.push_back(std::move(node));
        return true;
    });
    return done ? 0 : 1;
}

// The pointer goes into the vector and holds only until the next entry is added, so callers fill
// it at once.
pending_attachment* free_entry() {
    for (pending_attachment& entry : work.attachments)
        if (entry.state == 0)
            return &entry;
    return &work.attachments.emplace_back();
}

constexpr const char* attachment_entry = "SSMEMBER:(PENDING_ATT_INFO)";

std::int32_t on_pending_attachment(dc_obj_handle object, const char* path, std::int32_t number) {
    const std::string_view given = text_or_empty(path);
    // A path of 128 characters is still taken; a longer one is refused with the log line used for
    // lack of memory.
    if (given.size() > max_path) {
        log_write(attachment_entry, no_memory);
        return 1;
    }
    const bool done = kept(attachment_entry, [&] {
        *free_entry() = {1, std::string(given), number, object};
        return true;
    });
    return done ? 0 : 1;
}

std::int32_t on_pending_removal(dc_obj_handle object, std::int32_t number) {
    const bool done = kept(attachment_entry, [&] {
        *free_entry() = {2, {}, number, object};
        return true;
    });
    return done ? 0 : 1;
}

void on_cancel() {
    work.objects.clear();
    clear_attachments();
}

// Chooses the log line for a stopped commit: 12 has its own text, SS_NOT_HELD is not logged, and
// other statuses share the second text. The store gets 1 in each case.
std::int32_t stop_log(std::int32_t stopped) {
    if (stopped == 12)
        log_write("SSM commit(recover: recreating cancelled)",
                  LOG_STATUS_CODE(stopped, member_log_module));
    else if (stopped != SS_NOT_HELD)
        log_write("SSM commit(recover: update cancelled)",
                  LOG_STATUS_CODE(stopped, member_log_module));
    return 1;
}

std::int32_t on_commit() {
    // Compared again after the disconnect; a different count shows that the sending left the
    // number of conversations changed.
    const std::int32_t conversations = dc_conv_count();
    std::int32_t stopped = 0;
    while (!work.objects.empty() && stopped == 0) {
        // Sends from the back, so of A, B and C kept in that order C goes first. The first status
        // other than 0 ends the loop.
        stopped = send_pending(work.objects.back(), work.attachments);
        work.objects.pop_back();
    }
    // After a stop, the entries not yet sent are dropped, not kept for a later commit.
    work.objects.clear();
    // Must wait until the loop is over, because send_pending is given these entries for each
    // object.
    clear_attachments();
    disconnect_to_parent();
    if (dc_conv_count() != conversations)
        log_write("SSM commit(Conversation not deallocated)",
                  LOG_STATUS_CODE(dc_conv_count(), member_log_module));
    return stopped == 0 ? 0 : stop_log(stopped);
}

// The real status goes to the log only; the store gets the same answer for each such failure.
dc_error fetch_failed(const char* text, std::int32_t rc) {
    log_write(text, LOG_STATUS_CODE(rc, member_log_module));
    return fetch_unavailable;
}

dc_error on_fetch_object(dc_obj_handle* object, dc_object_id id, std::int32_t* attachment_count) {
    *object = 0;
    if (ssm_connect_to_parent(id) != 0)
        return fetch_failed("SSMEMBER:(SS_fetch_object/att_count)", SS_NOT_OPEN);
    const std::int32_t rc = SS_fetch_object(id, object, attachment_count);
    // Done before rc is examined, so that no outcome leaves the parent connected.
    disconnect_to_parent();
    // An object the server does not hold is an ordinary answer and is not logged.
    if (rc == SS_NOT_HELD)
        return DC_ERR_NO_OBJECT;
    return rc == SS_OK ? DC_OK : fetch_failed("SSMEMBER:(SS_fetch_object/att_count)", rc);
}

// The files of one fetch, and whether an entry for one could not be kept.
struct retrieval {
    os_handle last = OS_NO_HANDLE;
    // supply_file answers SS_ATT_ABORT for other failures too, so this flag is what tells lack of
    // memory apart.
    bool out_of_memory = false;
};

std::int32_t supply_file(std::int32_t, os_handle* file, void* user) {
    auto& fetch = *static_cast<retrieval*>(user);
    std::string path;
    if (ss_create_att_file(*file, path) != 0) {
        log_write("SSM_CALL:ss_create_att_file", LOG_STATUS_CODE(8, member_log_module));
        log_write("SSMEMBER:(create_temp_file)", LOG_STATUS_CODE(8, member_log_module));
        return SS_ATT_ABORT;
    }
    if (!kept("SSMEMBER:(RETRIEVED_ATT_INFO)", [&] {
            work.retrieved.push_back({true, path, *file});
            return true;
        })) {
        // Without an entry in work.retrieved nobody could find this file later, so it is removed
        // right here.
        OS_close_file(*file);
        delete_file(path);
        fetch.out_of_memory = true;
        return SS_ATT_ABORT;
    }
    fetch.last = *file;
    return 0;
}

dc_error on_fetch_attachment(os_handle* file, std::int32_t selector, int header, dc_object_id id) {
    *file = OS_NO_HANDLE;
    if (ssm_connect_to_parent(id) != 0)
        return fetch_failed("SSMEMBER:(SS_fetch_object_and_atts)", SS_NOT_OPEN);
    dc_obj_handle object = 0;
    retrieval fetch;
    // Entries below this count belong to earlier fetches, whose files the store may still be
    // using.
    const std::size_t before = work.retrieved.size();
    const std::int32_t rc =
        SS_fetch_object_and_atts(id, &object, selector, header, supply_file, &fetch);
    // Only the file was asked for, so the object goes whatever the result.
    dc_drop(&object);
    disconnect_to_parent();
    if (rc == SS_OK && fetch.last != OS_NO_HANDLE) {
        *file = fetch.last;
        return DC_OK;
    }
    // Nothing that was received is handed out: its files go again.
    while (work.retrieved.size() > before) {
        OS_close_file(work.retrieved.back().file);
        delete_file(work.retrieved.back().path);
        work.retrieved.pop_back();
    }
    // Tested before rc, so that the member's own lack of memory is not logged as a failed fetch.
    if (fetch.out_of_memory)
        return DC_ERR_INTERNAL;
    // SS_OK gets here only when no file was supplied, which the store sees as nothing found.
    if (rc == SS_NOT_HELD || rc == SS_OK)
        return DC_ERR_NO_OBJECT;
    return fetch_failed("SSMEMBER:(SS_fetch_object_and_atts)", rc);
}

dc_error on_clean_attachment(os_handle file) {
    for (auto entry = work.retrieved.begin(); entry != work.retrieved.end(); ++entry) {
        if (!entry->in_use || entry->file != file)
            continue;
        const os_rc closed = OS_close_file(file);
        const os_rc deleted = OS_delete_file(entry->path.c_str());
        // Erased even if closing or deleting failed, so a second call with this handle finds no
        // entry. The erase invalidates the iterator, and both paths below return without using it.
        work.retrieved.erase(entry);
        if (closed != OS_OK || deleted != OS_OK) {
            log_write("SSMEMBER:(RETRIEVED_ATT_INFO/clean)",
                      LOG_STATUS_CODE(closed ? closed : deleted, member_log_module));
            return DC_ERR_INTERNAL;
        }
        return DC_OK;
    }
    return DC_ERR_PARAMETER;
}

// Filled by position, so the order must follow the members of dc_ss_member. The store is given its
// address, so it has to last as long as the program.
const dc_ss_member hooks{
    on_pending_object, on_pending_attachment, on_pending_removal,  on_commit,
    on_cancel,         on_fetch_object,       on_fetch_attachment, on_clean_attachment};

}  // namespace

pending_work& pending() {
    return work;
}

}  // namespace qv::ss

using namespace qv;
using namespace qv::ss;

void dc_ss_member_register(const char* database_name, dc_ss_predicate_fn predicate,
                           ss_parent_fn parent, ss_connection_fn connection,
                           ss_decision_fn decision) {
    // The state is filled before the hooks are set, so a hook called right afterwards finds it
    // complete.
    member_state& state = member();
    state.predicate = predicate;
    state.parent = parent;
    state.connection = connection;
    state.decision = decision;
    state.database = text_or_empty(database_name);
    dc_ss_hook_set_member(&hooks);
    dc_ss_hook_arm(predicate, database_name);
}
