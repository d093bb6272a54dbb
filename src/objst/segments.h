// Object data for C++ callers, whose functions may capture what they need.
#pragma once

#include <quillmarsh/objst.h>

#include "base/bytes.h"
#include "base/function_ref.h"

namespace qv::objst {

inline std::uint16_t length_of(const objst_segment& segment) {
    return std::bit_cast<be16>(segment.length);
}

inline void set_length(objst_segment& segment, std::size_t length) {
    copy_bytes(segment.length, bytes_of(be16(std::uint16_t(length))));
}

inline byte_span data_of(objst_segment& segment) {
    return {segment.data, length_of(segment)};
}

// Like objst_record_fn: true asks for the next segment.
using segment_receiver = function_ref<bool(const dc_object_id& id, objst_segment& segment,
                                           std::int32_t index, bool last)>;

// Like objst_consumer_fn: false refuses.
using segment_consumer = function_ref<bool(bool old, const dc_object_id& id, objst_segment& segment,
                                           std::int32_t index, bool last)>;

// The calls of <quillmarsh/objst.h> that have these names.
objst_error fetch(objst_handle handle, const dc_object_id& id, byte_span buffer,
                  std::int32_t* attachment_count, segment_receiver receive);
objst_error fetch_next(objst_handle handle, dc_object_id& id, byte_span buffer,
                       std::int32_t* attachment_count, segment_receiver receive);
objst_error beg_obj_modify_fetch(objst_handle handle, const dc_object_id& id, byte_span buffer,
                                 std::int32_t* attachment_count, segment_receiver receive);
objst_error append_data(objst_handle handle, byte_view data, bool last, std::int32_t index);
objst_error commit_transaction(objst_handle handle, byte_span buffer, segment_consumer consumer);
objst_error index_scan(objst_handle handle, const dc_object_id& prefix,
                       function_ref<bool(const dc_object_id&)> go_on);

}  // namespace qv::objst
