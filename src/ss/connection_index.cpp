// Which storage server is reached how, and which storage server is the parent of which object.
#include "ss/connection_index.h"

#include <cstring>

#include <quillmarsh/commo.h>

#include "base/text.h"
#include "ss/exchange.h"

namespace qv::ss {
namespace {

constexpr const char* data_name = "ssmemdat";
constexpr const char* segment_file_name = "ssmemseg";
constexpr const char* segment_name = "ssmemixs";
constexpr std::uint32_t no_identifier = 0;
constexpr std::int32_t memory_offer = 0x7fff;
// The data limits cover both kinds of record. The upper one is also the size of the buffers in
// store and ssi_conn_data_of_ss, so raising it means enlarging those too.
constexpr objix_parameters index_parameters{.ramkey_length = 7,
                                            .ramkey_maxcnt = 1000,
                                            .containersize = 2048,
                                            .data_segment_size = 0x7fff,
                                            .minlen_of_keys = 7,
                                            .maxlen_of_keys = 16,
                                            .minlen_of_data = 4,
                                            .maxlen_of_data = SS_CONNECTION_SIZE};

struct key {
    dc_object_id compressed;
    // Points into this key itself, so the key must be a named local that lives through the index
    // call.
    const void* data() const { return compressed.bytes; }
    std::uint32_t size() const { return std::uint32_t(compressed.length); }
};

key key_of(dc_object_id id) {
    return {dc_id_compressed(id)};
}

// The lock that a nesting of calls holds: taken by the outermost, released by it.
class index_lock {
public:
    // Only the outermost call's mode counts: a write request nested in a read lock gets no more
    // than the read lock, so an outer holder must ask for write when anything inside it writes.
    index_lock(bool write) {
        member_state& state = member();
        if (state.lock_nesting++ == 0)
            status_ = write ? OBJIX_write_lock(state.index) : OBJIX_read_lock(state.index);
        // A failed lock gives its count back, so the next caller is again the outermost and tries
        // for the lock itself.
        if (status_ != OBJIX_OK)
            --state.lock_nesting;
    }
    index_lock(const index_lock&) = delete;
    ~index_lock() {
        member_state& state = member();
        // Testing status_ first keeps a failed lock from lowering the count a second time. With
        // two nested locks the count goes 2, 1, 0, and only the last step unlocks.
        if (status_ == OBJIX_OK && --state.lock_nesting == 0)
            OBJIX_unlock(state.index);
    }
    bool held() const { return status_ == OBJIX_OK; }
    objix_error status() const { return status_; }

private:
    objix_error status_ = OBJIX_OK;
};

// The modify function's input and output; it gets no argument of ours.
struct replacement {
    byte_view data;
    bool existed = false;
};
// store fills data before OBJIX_modify and reads existed after it. data is only a view of the
// caller's bytes, so it holds good no longer than that call.
replacement change;

// On entry length is that of the present data, 0 for no record; on return it is the new one. Data
// too long for the buffer gives 1 and leaves buffer and length as they were.
int replace_data(const void*, std::uint32_t, void* buffer, std::uint32_t size,
                 std::uint32_t* length) {
    change.existed = *length != 0;
    if (change.data.size() > size)
        return 1;
    copy_bytes(buffer, change.data);
    *length = std::uint32_t(change.data.size());
    return 0;
}

objix_error store(dc_object_id id, byte_view data, bool* existed) {
    change = {data};
    const key k = key_of(id);
    std::uint8_t buffer[SS_CONNECTION_SIZE];
    const objix_error rc = OBJIX_modify(member().index, k.data(), k.size(), buffer, sizeof buffer,
                                        replace_data, nullptr);
    if (existed)
        *existed = change.existed;
    return rc;
}

// Reads one record's data into `into`; its length, or OBJIX_ERR_NOT_FOUND.
objix_error fetch(dc_object_id id, byte_span into, std::uint32_t& length) {
    // A static can be written by a lambda without captures, the only kind that converts to a plain
    // function pointer. It is zeroed on each call, so a fetch that finds nothing gives length 0.
    static std::uint32_t found = 0;
    found = 0;
    const key k = key_of(id);
    const objix_error rc = OBJIX_fetch(
        member().index, k.data(), k.size(), OBJIX_FETCH_EQ,
        [](const void*, std::uint32_t, void*, std::uint32_t, std::uint32_t data_len) {
            found = data_len;
            return 1;
        },
        into.data(), std::uint32_t(into.size()), nullptr);
    length = found;
    return rc;
}

void log_index_failure(const char* text, objix_error rc) {
    log_write(text, LOG_STATUS_CODE(rc, member_log_module));
}

// The object's parent as the index has it: OBJIX_OK, OBJIX_ERR_NOT_FOUND, or the failure.
objix_error parent_in_index(dc_object_id object, dc_object_id& parent) {
    const index_lock lock(false);
    if (!lock.held())
        return lock.status();
    parent_record stored{};
    std::uint32_t length = 0;
    const objix_error rc = fetch(object, writable_bytes_of(stored), length);
    if (rc != OBJIX_OK)
        return rc;
    // Servers and objects share one index, so an id may lead to a connection record. Only data of
    // exactly 20 bytes is read as a parent, and parent is left alone otherwise.
    if (length != sizeof stored)
        return OBJIX_ERR_NOT_FOUND;
    parent.length = std::int32_t(std::uint32_t(stored.length));
    std::memcpy(parent.bytes, stored.bytes, sizeof parent.bytes);
    return OBJIX_OK;
}

}  // namespace

member_state& member() {
    static member_state state;
    return state;
}

std::int32_t connect_to(dc_object_id parent) {
    member_state& state = member();
    // A conversation to another server is stopped before a new one starts. If the start fails,
    // connected stays false and the next call tries again.
    if (state.connected) {
        // Connected only while the standing conversation lasts: a failure may have dropped it.
        if (dc_id_compare(parent, state.connected_to) == DC_ID_EQUAL &&
            exchange().slots[standing_slot].open)
            return 0;
        disconnect_to_parent();
    }
    std::int32_t answer = 0;
    if (SS_start_conversation(parent, state.member, &answer) != SS_OK)
        return 1;
    state.connected = true;
    state.connected_to = parent;
    state.start_answer = answer;
    return 0;
}

}  // namespace qv::ss

using namespace qv;
using namespace qv::ss;

objix_error dc_ss_member_start(dc_object_id member_id, dc_object_id parent, int create,
                               const char* parent_record, const char* directory) {
    member_state& state = member();
    state.member = member_id;
    ss_make_temporary_directory();
    // Without create the index is opened by its segment name alone, so it must have been made and
    // opened by a call with create before.
    if (!create) {
        const objix_error rc =
            OBJIX_open(&state.index, segment_name, OBJIX_compare_keys, OBJIX_copy_key);
        if (rc != OBJIX_OK)
            return rc;
        connection_record record{};
        // A null parent is looked up in the index and filled in place. When no parent or no
        // connection record is found, wanted stays as it was and the start still succeeds.
        if ((!dc_id_is_null(parent) || parent_in_index(member_id, parent) == OBJIX_OK) &&
            ssi_conn_data_of_ss(parent, record.data()) == 1)
            exchange().wanted = record;
        return OBJIX_OK;
    }
    dc_ss_hook_arm(nullptr, nullptr);
    const objix_parameters& p = index_parameters;
    objix_error rc =
        OBJIX_create(directory, data_name, directory, segment_file_name, no_identifier,
                     p.ramkey_length, p.ramkey_maxcnt, p.containersize, p.data_segment_size,
                     p.minlen_of_keys, p.maxlen_of_keys, p.minlen_of_data, p.maxlen_of_data);
    if (rc != OBJIX_OK)
        return rc;
    std::int32_t memory = memory_offer;
    rc = OBJIX_open_first(&state.index, directory, data_name, directory, segment_file_name,
                          no_identifier, OBJIX_compare_keys, OBJIX_copy_key, segment_name, &memory,
                          false);
    if (rc != OBJIX_OK)
        return rc;
    connection_record record{};
    // A null parent_record leaves the record all zero; otherwise it must point at a full
    // record.size() bytes.
    if (parent_record)
        std::memcpy(record.data(), parent_record, record.size());
    exchange().wanted = record;
    if (dc_ss_define_storage_server(parent, record.data()) == 2)
        return OBJIX_ERR_NOT_FOUND;
    ssmember_define_parent(member_id, parent);
    return OBJIX_OK;
}

objix_error dc_ss_member_end(int last) {
    member_state& state = member();
    if (!state.index)
        return OBJIX_OK;
    const objix_error rc = last ? OBJIX_close_last(state.index) : OBJIX_close(state.index);
    // Clearing the handle makes a second end do nothing and lookups pass the index by. Zeroing the
    // count lets a later start take its lock afresh.
    state.index = nullptr;
    state.lock_nesting = 0;
    return rc;
}

void dc_ss_member_trace(int32_t options) {
    member().trace_options = options;
}

// Gives 0 when a record was replaced, 1 when one was added and 2 on failure. record must point at
// SS_CONNECTION_SIZE bytes.
int32_t dc_ss_define_storage_server(dc_object_id storage_server, const char* record) {
    const index_lock lock(true);
    if (!lock.held()) {
        log_write("SSM WLOCK CONN INDEX:", LOG_STATUS_CODE(lock.status(), member_log_module));
        return 2;
    }
    bool existed = false;
    const objix_error rc = store(storage_server, bytes_at(record, SS_CONNECTION_SIZE), &existed);
    if (rc != OBJIX_OK) {
        log_index_failure("SSM dc_ss_define_storage_server; ", rc);
        return 2;
    }
    return existed ? 0 : 1;
}

// Here 1 is a failed store and 2 a failed lock, unlike dc_ss_define_storage_server, where 1 is a
// success.
int32_t ssmember_define_parent(dc_object_id object, dc_object_id parent) {
    const index_lock lock(true);
    if (!lock.held()) {
        log_write("SSM WLOCK CONN INDEX:", LOG_STATUS_CODE(lock.status(), member_log_module));
        return 2;
    }
    objix_error rc = OBJIX_OK;
    // For a null parent the empty view makes replace_data set the length to 0. Having no record to
    // clear is as good as a cleared one, so that status becomes OBJIX_OK.
    if (dc_id_is_null(parent)) {
        rc = store(object, {}, nullptr);
        if (rc == OBJIX_ERR_NOT_FOUND)
            rc = OBJIX_OK;
    } else {
        const parent_record stored = [&] {
            parent_record r{};
            r.length = std::uint32_t(parent.length);
            std::memcpy(r.bytes, parent.bytes, sizeof r.bytes);
            return r;
        }();
        rc = store(object, bytes_of(stored), nullptr);
    }
    if (rc != OBJIX_OK) {
        log_index_failure("SSM ssmember_define_parent (objix rc) ", rc);
        return 1;
    }
    return 0;
}

// Gives 1 for a record found, 2 for a failed lock and 0 for anything else, a missing index
// included. record is written only for 1.
int32_t ssi_conn_data_of_ss(dc_object_id storage_server, char* record) {
    if (!member().index)
        return 0;
    const index_lock lock(false);
    if (!lock.held()) {
        log_write("SSM RLOCK CONN INDEX:", LOG_STATUS_CODE(lock.status(), member_log_module));
        return 2;
    }
    std::uint8_t buffer[SS_CONNECTION_SIZE];
    std::uint32_t length = 0;
    const objix_error rc = fetch(storage_server, buffer, length);
    if (rc == OBJIX_ERR_NOT_FOUND)
        return 0;
    if (rc != OBJIX_OK || length != SS_CONNECTION_SIZE) {
        log_index_failure("SSM ssi_conn_data_of_ss (objix rc) ", rc);
        return 0;
    }
    std::memcpy(record, buffer, SS_CONNECTION_SIZE);
    return 1;
}

// The record found becomes the wanted one, to which a conversation of its own is opened.
int32_t dc_ss_connection_of(dc_object_id storage_server, char* record) {
    // The index is tried first, then the connection function, whose answer is stored so that the
    // next lookup can find it. wanted changes only on success.
    const auto found = [&] {
        std::memcpy(exchange().wanted.data(), record, SS_CONNECTION_SIZE);
        return 0;
    };
    if (ssi_conn_data_of_ss(storage_server, record) == 1)
        return found();
    member_state& state = member();
    std::memset(record, 0, SS_CONNECTION_SIZE);
    const std::int32_t filled = state.connection ? state.connection(storage_server, record) : 1;
    if (filled != 0) {
        log_write("SSM dc_ss_define_connection_ss_f; ", LOG_STATUS_CODE(filled, member_log_module));
        return 1;
    }
    // Without an index there is nowhere to store the record, but it still serves this connection:
    // the 1 passes, and only 2 is refused.
    if (const std::int32_t defined =
            state.index ? dc_ss_define_storage_server(storage_server, record) : 1;
        defined == 2) {
        log_write("SSM dc_ss_define_storage_server; ", LOG_STATUS_CODE(defined, member_log_module));
        return 1;
    }
    return found();
}

// SS_parent_query is called only when the index is closed or does not know the object, and a
// parent it names is handed to the index. Any other index failure gives a null id without asking.
dc_object_id SS_storage_server_id_of_parent(dc_object_id object) {
    if (member().index) {
        dc_object_id parent = dc_null_id();
        const objix_error rc = parent_in_index(object, parent);
        if (rc == OBJIX_OK)
            return parent;
        if (rc != OBJIX_ERR_NOT_FOUND) {
            log_index_failure("SSM SS_storage_server_id_of_parent (objix rc) ", rc);
            return dc_null_id();
        }
    }
    const dc_object_id parent = SS_parent_query(object);
    if (dc_id_is_null(parent)) {
        static char text[48];
        char hex[DC_ID_TEXT_SIZE]{};
        dc_id_to_hex(object, hex, sizeof hex);
        std::snprintf(text, sizeof text, "SS_M?parid %s", hex);
        log_trace(LOG_TRACE_ACTIVITY, text);
        return parent;
    }
    ssmember_define_parent(object, parent);
    return parent;
}

// Gives SS_NO_PARENT when no parent is known, otherwise the 0 or 1 of connect_to.
int32_t ssm_connect_to_parent(dc_object_id object) {
    const dc_object_id parent = SS_storage_server_id_of_parent(object);
    if (dc_id_is_null(parent))
        return SS_NO_PARENT;
    return connect_to(parent);
}

void disconnect_to_parent(void) {
    member_state& state = member();
    if (const int32_t rc = SS_stop_conversation(); rc != SS_OK)
        log_write("SSM disconnect_to_parent: SS_stop_conversation (ss_rc) ",
                  LOG_STATUS_CODE(rc, member_log_module));
    // Cleared even when the stop failed, so the next connect_to starts a conversation instead of
    // relying on this one.
    state.connected = false;
    state.connected_to = dc_null_id();
    state.start_answer = 0;
}
