/*
 * Reads one record through a window: read_header checks position and id and leaves next_ behind
 * the header, and read_segments, which must follow it, hands over the segments one by one. unread_
 * is the part of the window not yet used, and next_ is its place in the file; pass moves both
 * together.
 */
#include "objst/record_reader.h"

#include "base/status.h"
#include "objid/id_format.h"

namespace qv::objst {

objst_error record_reader::read_header(position at, const dc_object_id& id,
                                       objst_object_header& header) {
    if (at < first_record || at % record_alignment != 0 || at >= file_.info().written_end)
        return trace_.fail(site::record_position, OBJST_ERR_CORRUPT, long(at));
    next_ = at;
    unread_ = {};
    QV_TRY(have(sizeof header, short_read));
    header = byte_reader(unread_).read<objst_object_header>();
    if (!header.is_sound() || header.id.length != id.length || !objid::identical(header.id, id))
        return trace_.fail(site::record_header, OBJST_ERR_CORRUPT, id);
    id_ = header.id;
    pass(sizeof header);
    return OBJST_OK;
}

objst_error record_reader::read_segments(byte_span buffer, segment_receiver receive) {
    if (buffer.size() < OBJST_BUFFER_SIZE)
        return trace_.fail(site::record_buffer, OBJIX_ERR_BUFFER_TOO_SMALL, long(buffer.size()));
    auto& segment = *reinterpret_cast<objst_segment*>(buffer.data());

    for (std::int32_t index = 0;; ++index) {
        QV_TRY(have(sizeof(be16), long_read));
        const auto extent = segment_extent::of_word(byte_reader(unread_).read<be16>());
        if (extent.length > OBJST_MAX_SEGMENT_LENGTH)
            return trace_.fail(site::segment_length, OBJST_ERR_CORRUPT, id_);
        if (extent.length == 0)
            return trace_.fail(site::segment_empty, OBJST_ERR_EMPTY_SEGMENT, id_);

        // A last segment asks for its own size, since no further segment of this record follows;
        // others read long, so that the next one may already be in the window.
        QV_TRY(have(extent.stored_size(), extent.last ? extent.stored_size() : long_read));
        byte_reader stored(unread_);
        const byte_view summed = stored.take(extent.summed_size());
        if (stored.read<le32>() != checksum(summed))
            return trace_.fail(site::segment_checksum, OBJST_ERR_CORRUPT, id_);

        // Copied after the checksum has matched, so the caller's buffer gets no bytes that failed
        // it. The copy starts with the stored length word, so set_length has to come after it.
        copy_bytes(&segment, summed);
        set_length(segment, extent.length);
        pass(extent.stored_size());
        if (!receive(id_, segment, index, extent.last) || extent.last)
            return OBJST_OK;
    }
}

objst_error record_reader::have(std::size_t count, std::size_t read_size) {
    if (unread_.size() >= count)
        return OBJST_OK;
    return file_.look(next_, {window_, read_size}, count, unread_);
}

void record_reader::pass(std::size_t count) {
    unread_ = unread_.subspan(count);
    next_ += position(count);
}

}  // namespace qv::objst
