#include "dc/conversation/record_file.h"

#include "base/status.h"
#include "dc/object/error.h"

namespace qv::dc {
namespace {

dc_error read_record(os_handle file, byte_span buffer, std::size_t& length, dc_error without_head,
                     dc_error too_long) {
    dc_ll_header head;
    std::size_t count = 0;
    QV_TRY(dc_read_chunk(file, writable_bytes_of(head), count));
    if (count < head_size)
        return refused(without_head);
    if (head.length < head_size)
        return refused(DC_ERR_BAD_RECORD);
    if (head.length > buffer.size())
        return refused(too_long);

    copy_bytes(buffer.data(), bytes_of(head));
    const byte_span body = buffer.first(head.length).subspan(head_size);
    QV_TRY(dc_read_chunk(file, body, count));
    if (count < body.size())
        return refused(DC_ERR_BAD_RECORD);
    length = head.length;
    return DC_OK;
}

}  // namespace

dc_error dc_file_read_record(os_handle file, byte_span buffer, std::size_t& length) {
    return read_record(file, buffer, length, DC_ERR_BAD_RECORD, DC_ERR_OVERFLOW);
}

dc_error read_next_record(os_handle file, byte_span buffer, std::size_t& length) {
    return read_record(file, buffer, length, DC_NO_RECORD, DC_ERR_BAD_RECORD);
}

dc_error dc_file_write_record(os_handle file, byte_view record) {
    std::uint32_t written = 0;
    const os_rc rc = OS_write_file(file, record.data(), std::uint32_t(record.size()), &written);
    return rc == OS_OK ? DC_OK : file_failed(rc);
}

dc_error dc_write_record_body(os_handle file, byte_view record) {
    return record.size() > head_size ? dc_file_write_record(file, record.subspan(head_size))
                                     : DC_OK;
}

dc_error dc_read_chunk(os_handle file, byte_span room, std::size_t& count) {
    std::uint32_t done = 0;
    const os_rc rc = OS_read_file(file, room.data(), std::int32_t(room.size()), &done);
    count = done;
    return rc == OS_OK ? DC_OK : file_failed(rc);
}

}  // namespace qv::dc
