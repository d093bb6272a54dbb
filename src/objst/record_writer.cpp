/*
 * Builds sealed segments and headers in local buffers, appends them at an aligned end of the store
 * file, and later turns a transaction's first header from begun to committed between two flushes.
 */
#include "objst/record_writer.h"

#include "base/status.h"

namespace qv::objst {
namespace {

std::uint32_t gap_before_record(const store_file& file) {
    // The minus applies first and wraps in unsigned arithmetic; with an alignment of 16, say, an
    // end of 100 gives 12 and one of 112 gives 0.
    return -file.info().written_end % record_alignment;
}

objst_object_header with_sum(objst_object_header header) {
    header.sum = header.due_sum();
    return header;
}

}  // namespace

void sealed_segment::seal(byte_view data, bool last) {
    byte_writer stored(bytes_);
    stored.write(segment_extent{std::uint32_t(data.size()), last}.word());
    stored.put(data);
    // The checksum covers the extent word as well as the data, so it must be taken after both are
    // written.
    stored.write(le32(checksum(stored.written())));
    size_ = stored.written().size();
}

position next_record_position(const store_file& file) {
    return file.info().written_end + gap_before_record(file);
}

objst_error begin_record(store_file& file, const objst_object_header& header,
                         const sealed_segment& first) {
    std::uint8_t bytes[record_alignment + sizeof header + max_stored_segment];
    const std::uint32_t gap = gap_before_record(file);
    std::memset(bytes, 0, gap);
    if (gap >= sizeof(filler))
        copy_bytes(bytes, bytes_of(filler{.gap = gap}));

    byte_writer record(byte_span(bytes).subspan(gap));
    record.write(with_sum(header));
    record.put(first.bytes());
    return file.append({bytes, gap + record.written().size()});
}

objst_error rewrite_header(store_file& file, position at, const objst_object_header& header) {
    return file.write(at, bytes_of(with_sum(header)));
}

objst_error mark_committed(store_file& file, position at, const tracer& trace) {
    // The records must be on the disk before the mark that declares them committed can get there.
    QV_TRY(file.flush());
    objst_object_header header;
    byte_span bytes = writable_bytes_of(header);
    QV_TRY(file.read(at, bytes, sizeof header));
    if (header.mark != transaction_mark::begun || !header.is_sound())
        return trace.fail(site::commit_mark, OBJST_ERR_INTERNAL, long(at));
    header.mark = transaction_mark::committed;
    QV_TRY(file.write(at, bytes));
    return file.flush();
}

}  // namespace qv::objst
