// The calls for transactions and their objects.
#include <quillmarsh/objst.h>

#include "objst/handles.h"
#include "objst/segments.h"

namespace qv::objst {

objst_error fetch(objst_handle handle, const dc_object_id& id, byte_span buffer,
                  std::int32_t* attachment_count, segment_receiver receive) {
    // handle->transaction is named inside the lambda, so it is reached after if_usable has found
    // the handle in the open list and the store not broken.
    return if_usable(handle, [&] {
        return handle->transaction.fetch(id, attachment_count, {buffer, receive});
    });
}

objst_error fetch_next(objst_handle handle, dc_object_id& id, byte_span buffer,
                       std::int32_t* attachment_count, segment_receiver receive) {
    // A std::bad_alloc that escapes the transaction comes back from here as OBJST_ERR_NO_MEMORY.
    return if_usable(handle, [&] {
        return handle->transaction.fetch_next(id, attachment_count, {buffer, receive});
    });
}

objst_error beg_obj_modify_fetch(objst_handle handle, const dc_object_id& id, byte_span buffer,
                                 std::int32_t* attachment_count, segment_receiver receive) {
    // Passed on by address, so it stands outside the lambda and lives until the call has returned.
    // OBJST_beg_obj_modify passes nullptr in its place, for a modify that brings no buffer or
    // receiver.
    const transaction::reading old_version{buffer, receive};
    return if_usable(handle, [&] {
        return handle->transaction.begin_modify(id, attachment_count, &old_version);
    });
}

objst_error append_data(objst_handle handle, byte_view data, bool last, std::int32_t index) {
    return if_usable(handle, [&] { return handle->transaction.append(data, last, index); });
}

// consumer is this function's own parameter, so its address holds for the length of the call and
// no longer.
objst_error commit_transaction(objst_handle handle, byte_span buffer, segment_consumer consumer) {
    return if_usable(handle, [&] { return handle->transaction.commit(buffer, &consumer); });
}

objst_error index_scan(objst_handle handle, const dc_object_id& prefix,
                       function_ref<bool(const dc_object_id&)> go_on) {
    return if_usable(handle, [&] { return handle->transaction.scan(prefix, go_on); });
}

namespace {

// Turns a C callback into a segment receiver: an int other than 0 asks for the next segment. A
// null callback answers false, as one that returns 0 would, and record_reader::read_segments then
// stops after the segment at hand with OBJST_OK.
auto receiver(objst_record_fn receive) {
    return [=](const dc_object_id& id, objst_segment& segment, std::int32_t index, bool last) {
        return receive && receive(id, &segment, index, last) != 0;
    };
}

}  // namespace
}  // namespace qv::objst

using namespace qv;
using namespace qv::objst;

objst_error OBJST_begin_transaction_exclu(objst_handle handle) {
    return OBJST_begin_tran_exclu_timeout(handle, default_lock_seconds);
}

objst_error OBJST_begin_tran_exclu_timeout(objst_handle handle, int32_t seconds) {
    return if_usable(handle, [&] { return handle->transaction.begin_exclusive(seconds); });
}

objst_error OBJST_begin_transaction_fetch(objst_handle handle) {
    return if_usable(handle, [&] { return handle->transaction.begin_fetch(); });
}

objst_error OBJST_commit_transaction(objst_handle handle, void* buffer, uint32_t buffer_size,
                                     objst_consumer_fn consumer) {
    // A null consumer has to be sorted out here: the lambda below is itself not null, so commit
    // would take it for a consumer and call through a null pointer.
    if (!consumer)
        return if_usable(handle, [&] { return handle->transaction.commit({}, nullptr); });
    return commit_transaction(
        handle, writable_bytes_at(buffer, buffer_size),
        [&](bool old, const dc_object_id& id, objst_segment& segment, int32_t index, bool last) {
            return consumer(old, id, &segment, index, last) != 0;
        });
}

objst_error OBJST_cancel_transaction(objst_handle handle) {
    // On a broken store even this is refused with OBJST_ERR_CORRUPT, before the transaction sees
    // it.
    return if_usable(handle, [&] { return handle->transaction.cancel(); });
}

objst_error OBJST_beg_obj_modify(objst_handle handle, dc_object_id id, int32_t* attachment_count) {
    return if_usable(
        handle, [&] { return handle->transaction.begin_modify(id, attachment_count, nullptr); });
}

objst_error OBJST_beg_obj_modify_fetch(objst_handle handle, dc_object_id id, void* buffer,
                                       uint32_t buffer_size, int32_t* attachment_count,
                                       objst_record_fn receive) {
    return beg_obj_modify_fetch(handle, id, writable_bytes_at(buffer, buffer_size),
                                attachment_count, receiver(receive));
}

objst_error OBJST_beg_obj_create_new(objst_handle handle, dc_object_id* id) {
    // id is followed once the handle has passed, and must not be null then.
    return if_usable(handle, [&] { return handle->transaction.begin_new(*id); });
}

objst_error OBJST_beg_obj_create_id_given(objst_handle handle, dc_object_id id) {
    return if_usable(handle, [&] { return handle->transaction.begin_with_id(id); });
}

objst_error OBJST_append_data(objst_handle handle, const objst_segment* segment, int last,
                              int32_t index) {
    // segment is read before the handle is checked, so it must be valid even when the handle is
    // not. A last other than 0 becomes true.
    return append_data(handle, {segment->data, length_of(*segment)}, last, index);
}

objst_error OBJST_commit_object(objst_handle handle) {
    return if_usable(handle, [&] { return handle->transaction.commit_object(); });
}

objst_error OBJST_cancel_object(objst_handle handle) {
    return if_usable(handle, [&] { return handle->transaction.cancel_object(); });
}

objst_error OBJST_fetch(objst_handle handle, dc_object_id id, void* buffer, uint32_t buffer_size,
                        int32_t* attachment_count, objst_record_fn receive) {
    return fetch(handle, id, writable_bytes_at(buffer, buffer_size), attachment_count,
                 receiver(receive));
}

objst_error OBJST_fetch_next(objst_handle handle, dc_object_id* id, void* buffer,
                             uint32_t buffer_size, int32_t* attachment_count,
                             objst_record_fn receive) {
    // *id goes down by reference, so that the id found can replace the one the search began from.
    return fetch_next(handle, *id, writable_bytes_at(buffer, buffer_size), attachment_count,
                      receiver(receive));
}

objst_error OBJST_index_scan(objst_handle handle, dc_object_id prefix, void* user,
                             objst_scan_fn predicate) {
    // Stricter than the receivers: 1 alone goes on. A predicate that returns 2 ends the scan,
    // while a receiver that returns 2 gets the next segment.
    return index_scan(handle, prefix,
                      [&](const dc_object_id& id) { return predicate(id, user) == 1; });
}
