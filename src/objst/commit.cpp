#include "objst/commit.h"

#include <algorithm>

#include "base/scope_exit.h"
#include "base/status.h"
#include "objid/id_format.h"
#include "objst/record_reader.h"

namespace qv::objst {
namespace {

using entry = objst_transaction_object;

// The files of the objects that the transaction leaves deleted. An object that it writes again
// after deleting it keeps them, for its new record names them.
objst_error list_orphans(const store& target, std::vector<std::string>& paths) {
    const std::span<const entry> objects = target.objects.entries();
    for (auto object = objects.begin(); object != objects.end(); ++object) {
        if (!object->is_deleted() || (object->flags & entry::no_attachments) ||
            std::any_of(object + 1, objects.end(),
                        [&](const entry& later) { return objid::identical(later.id, object->id); }))
            continue;
        const bool per_class = object->flags & entry::per_class_names;
        QV_TRY(target.attachments.list(target.attachments.names(object->id, per_class), paths));
    }
    return OBJST_OK;
}

objst_error prepare_attachments(store& target) {
    std::vector<std::string> orphans;
    QV_TRY(list_orphans(target, orphans));
    for (const std::string& path : orphans)
        QV_TRY(target.attachments.await_unused(path));
    QV_TRY(target.changes.await_old_files());
    return target.changes.place_new_files();
}

// All that can fail without harm.
objst_error prepare(store& target, const object_writer& writer, const commit_request& request) {
    if (writer.has_failed())
        return OBJST_ERR_ONLY_CANCEL;
    if (request.consumer && request.buffer.size() < OBJST_BUFFER_SIZE)
        return OBJIX_ERR_BUFFER_TOO_SMALL;
    QV_TRY(target.file.mark_in_use());
    if (writer.holds_segment())
        QV_TRY(target.file.make_room());
    return prepare_attachments(target) == OBJST_OK ? OBJST_OK : OBJST_ERR_CANCELLED;
}

objst_error show_version(const store& target, const entry& object, bool old,
                         const commit_request& request) {
    const segment_consumer& consume = *request.consumer;
    bool accepted = true;
    if (!old && object.is_deleted()) {
        auto& empty = *reinterpret_cast<objst_segment*>(request.buffer.data());
        set_length(empty, 0);
        accepted = consume(false, object.id, empty, 0, true);
    } else {
        record_reader reader(target.file, target.trace);
        objst_object_header header;
        QV_TRY(reader.read_header(old ? object.old_record : object.new_record, object.id, header));
        QV_TRY(
            reader.read_segments(request.buffer, [&](const dc_object_id& id, objst_segment& segment,
                                                     std::int32_t index, bool last) {
                return accepted = consume(old, id, segment, index, last);
            }));
    }
    return accepted
               ? OBJST_OK
               : target.trace.fail(site::commit_consumer, OBJST_ERR_CONSUMER_REFUSED, object.id);
}

objst_error commit_in_file(store& target, object_writer& writer, const commit_request& request) {
    const bool in_one_write = writer.holds_whole_transaction();
    QV_TRY(in_one_write ? writer.write_as_committed() : writer.write_held());
    if (request.consumer) {
        for (const entry& object : target.objects.entries()) {
            if (object.existed())
                QV_TRY(show_version(target, object, true, request));
            QV_TRY(show_version(target, object, false, request));
        }
    }
    if (in_one_write)
        return OBJST_OK;
    return mark_committed(target.file, target.objects.entries().front().new_record, target.trace);
}

objst_error update_index(store& target) {
    for (const entry& object : target.objects.entries())
        QV_TRY(object.is_deleted() ? target.index.remove(object.id)
                                   : target.index.insert_or_replace(object.id, object.new_record));
    return OBJST_OK;
}

// The cache takes the transaction's changes as the index took them, or is emptied.
void update_positions(store& target, const index_mark* before) {
    index_mark after;
    if (!before || target.current_mark(after) != OBJST_OK) {
        target.positions.clear();
        return;
    }
    for (const entry& object : target.objects.entries()) {
        if (object.is_deleted())
            target.positions.forget(*before, object.id);
        else
            target.positions.remember(*before, object.id, object.new_record);
    }
    target.positions.advance(*before, after);
}

// A file that stays behind does no harm: no record names it.
void delete_orphans(const store& target) {
    std::vector<std::string> orphans;
    list_orphans(target, orphans);
    for (const std::string& path : orphans)
        target.attachments.remove(path);
}

}  // namespace

objst_error commit(store& target, object_writer& writer, const commit_request& request) {
    if (const objst_error rc = prepare(target, writer, request); rc != OBJST_OK) {
        cancel(target);
        return target.trace.fail(site::commit_prepare, rc);
    }

    objst_store_info& info = target.file.info();
    scope_exit half_done([&] { target.mark_broken(); });
    if (const objst_error rc = commit_in_file(target, writer, request); rc != OBJST_OK) {
        // The index is as it was, so once the records are gone again the commit was a cancel. While
        // its mark may still be in the file, a rebuild could take the commit for done, and so its
        // attachments stay.
        if (target.file.erase_from(info.committed_end) == OBJST_OK &&
            target.file.flush() == OBJST_OK) {
            target.changes.cancel();
            half_done.dismiss();
        }
        return target.trace.fail(site::commit_failed, rc);
    }
    index_mark before;
    const bool known = target.current_mark(before) == OBJST_OK;
    if (const objst_error rc = update_index(target); rc != OBJST_OK) {
        target.positions.clear();
        return target.trace.fail(site::commit_failed, rc);
    }
    info.last_local_id += request.numbers_taken;
    info.committed_end = info.written_end;
    half_done.dismiss();
    update_positions(target, known ? &before : nullptr);

    delete_orphans(target);
    return target.changes.delete_old_files();
}

objst_error cancel(store& target) {
    target.changes.cancel();
    const objst_error rc = target.file.erase_from(target.file.info().committed_end);
    // What is left of the records would be taken for part of the next commit.
    if (rc != OBJST_OK)
        target.mark_broken();
    return rc;
}

}  // namespace qv::objst
