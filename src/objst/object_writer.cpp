/*
 * Builds the record of one object at the end of the store's file and keeps the transaction's
 * object list in step. append checks a segment, writes out the one held before it and holds the
 * new one; the header goes out together with the first held segment. end corrects a header that
 * has become outdated since, and cancel erases from the position noted in begin. Write results
 * pass through noted, so that a failure stays on record until the next reset.
 */
#include "objst/object_writer.h"

#include "base/status.h"
#include "objid/id_format.h"

namespace qv::objst {

using entry = objst_transaction_object;

void object_writer::begin(const objst_object_header& header, begin_mode mode, position old_record) {
    reset();
    begun_ = header;
    start_ = store_.file.info().written_end;
    store_.objects.add({.old_record = old_record, .id = header.id, .mode = mode});
    store_.changes.begin_object();
}

void object_writer::reset() {
    segments_ = 0;
    has_last_ = header_written_ = failed_ = false;
    held_.clear();
}

objst_error object_writer::append(byte_view data, bool last, std::int32_t index) {
    const tracer& trace = store_.trace;
    if (has_last_)
        return trace.fail(site::append, OBJST_ERR_AFTER_LAST, index);
    if (data.empty()) {
        QV_TRY(trace.traced(site::append_deletion, check_deletion(last, index), begun_.id));
        // Nothing is held at this point, since check_deletion has made sure that no segment came
        // before.
        store_.objects.back().flags |= entry::deleted;
    } else {
        if (data.size() > OBJST_MAX_SEGMENT_LENGTH)
            return trace.fail(site::append, OBJST_ERR_SEGMENT_TOO_LONG, long(data.size()));
        if (index != segments_)
            return trace.fail(site::append, OBJST_ERR_SEGMENT_INDEX, index);
        // held_ has room for one segment, so the earlier one must be out before seal.
        QV_TRY(write_held());
    }
    held_.seal(data, last);
    has_last_ = last;
    ++segments_;
    return OBJST_OK;
}

objst_error object_writer::check_deletion(bool last, std::int32_t index) const {
    if (!store_.objects.back().existed())
        return OBJST_ERR_DELETION_OF_NEW;
    if (segments_ != 0 || !last || index != 0)
        return OBJST_ERR_DELETION_FORM;
    // The current object is in the list too, but append sets its flag after this check, so a hit
    // is an earlier object of the transaction.
    for (const entry& object : store_.objects.entries())
        if (object.is_deleted() && objid::identical(object.id, begun_.id))
            return OBJST_ERR_ALREADY_DELETED;
    return OBJST_OK;
}

objst_error object_writer::end() {
    if (!has_last_)
        return store_.trace.fail(site::commit_object,
                                 segments_ == 0 ? OBJST_ERR_NO_DATA : OBJST_ERR_NO_LAST);
    // Built with the mark already written, so that the comparison below finds changes of
    // attachments and not of the mark. If no header is out yet, the held segment takes a current
    // one along when it is written.
    const objst_object_header header = current_header(written_.mark);
    entry& object = store_.objects.back();
    if (header.no_attachments)
        object.flags |= entry::no_attachments;
    object.flags |= header.per_class_names << entry::naming_shift & entry::per_class_names;

    // Attachments may have been changed after the header went out with the first segment.
    if (!header_written_ || bytes_text(bytes_of(header)) == bytes_text(bytes_of(written_)))
        return OBJST_OK;
    return noted(rewrite_header(store_.file, object.new_record, header));
}

objst_error object_writer::cancel() {
    store_.changes.cancel_object();
    store_.objects.cut_to(store_.objects.size() - 1);
    reset();
    // Comes after reset, which would otherwise clear the failure that noted may record here.
    return noted(store_.file.erase_from(start_));
}

objst_error object_writer::write_held() {
    if (held_.empty())
        return OBJST_OK;
    const bool first_object = store_.objects.size() == 1;
    QV_TRY(noted(header_written_ ? store_.file.append(held_.bytes())
                 : first_object  ? write_header(transaction_mark::begun)
                                 : write_header(transaction_mark::none)));
    held_.clear();
    return OBJST_OK;
}

bool object_writer::holds_whole_transaction() const {
    return holds_segment() && !header_written_ && store_.objects.size() == 1;
}

objst_error object_writer::write_as_committed() {
    QV_TRY(noted(write_header(transaction_mark::committed)));
    held_.clear();
    return OBJST_OK;
}

objst_error object_writer::write_header(transaction_mark mark) {
    written_ = current_header(mark);
    // Taken before begin_record adds to the file.
    store_.objects.back().new_record = next_record_position(store_.file);
    QV_TRY(begin_record(store_.file, written_, held_));
    header_written_ = true;

    // On the disk, an unmarked record without this one would seem part of the last commit.
    return mark != transaction_mark::none ? store_.file.flush() : OBJST_OK;
}

// A deletion record keeps the attachment sets of the version that it deletes.
objst_object_header object_writer::current_header(transaction_mark mark) const {
    const entry& object = store_.objects.back();
    // For a deletion the other fields stay as begun, while no_attachments follows the pending
    // changes.
    objst_object_header header = begun_, changed = begun_;
    store_.changes.apply_to(changed);
    if (!object.is_deleted())
        header = changed;
    header.no_attachments = changed.no_attachments;
    header.deleted = object.is_deleted();
    header.mark = mark;
    return header;
}

objst_error object_writer::noted(objst_error written) {
    failed_ = failed_ || written != OBJST_OK;
    return written;
}

}  // namespace qv::objst
