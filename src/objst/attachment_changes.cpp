/*
 * Records what a transaction will do to attachments and, at commit, carries it out on the files.
 * move_in(), write_in_place() and remove() put entries in the operation table, while new_files_
 * holds the path of each new file, which an entry refers to by its token. A commit calls
 * await_old_files() and then place_new_files() while it can still be cancelled, and
 * delete_old_files() after its commit point. cancel() deletes the new files too, whereas forget()
 * drops only the records. Table and path list must shrink together, or tokens would point at the
 * wrong paths.
 */
#include "objst/attachment_changes.h"

#include "base/status.h"
#include "objid/id_format.h"
#include "platform/file.h"

namespace qv::objst {
namespace {

objst_attachment_operation operation_on(const objst_object_header& object, std::int32_t number) {
    return {.id = object.id,
            .number = number,
            .was_present = object.present.has(number),
            .was_variant_y = object.variant_y.has(number),
            .per_class_names = object.per_class_names};
}

// Only existence matters, so the search is cancelled as soon as it has found a first match.
os_rc find_file(const char* path) {
    os_dir_entry entry;
    QV_TRY(OS_dir_find_first(path ? path : "", OS_ATTR_ARCHIVE | OS_ATTR_NORMAL, &entry));
    return OS_dir_find_cancel(&entry);
}

}  // namespace

// Presence is judged by the header passed in, not by changes recorded earlier; the callers use
// find() for those. The number is checked before it selects a bit in the header.
objst_error attachment_changes::check(const objst_object_header& object, std::int32_t number,
                                      bool must_exist, bool may_exist) const {
    const auto refuse = [&](objst_error code) {
        return trace_.fail(site::attachment_record, code, number);
    };
    QV_TRY(objid::check_attachment_number(number));
    if (!operations_.is_attached())
        return refuse(OBJST_ERR_NO_ATTACHMENT_TABLE);
    if (operations_.full())
        return refuse(OBJST_ERR_TOO_MANY_ATTACHMENT_CHANGES);
    if (must_exist && !object.present.has(number))
        return refuse(OBJST_ERR_NO_ATTACHMENT);
    if (!may_exist && object.present.has(number))
        return refuse(OBJST_ERR_ATTACHMENT_EXISTS);

    const std::string path = path_of(operation_on(object, number), false);
    if (path.size() > OBJST_MAX_PATH_LENGTH)
        return trace_.fail(site::attachment_name, OBJST_ERR_NAME_TOO_LONG, path);
    return OBJST_OK;
}

objst_error attachment_changes::move_in(const objst_object_header& object, std::int32_t number,
                                        bool may_replace, const char* source) {
    QV_TRY(check(object, number, false, may_replace));
    QV_TRY(trace_.traced(site::attachment_source, find_file(source), source ? source : ""));
    // An earlier deletion of the same attachment is taken over, while any other earlier change is
    // refused. Overwriting the entry keeps one entry for each attachment, which find() relies on,
    // as it stops at the first match.
    operation* const earlier = find(object.id, number);
    if (earlier && !earlier->deletes)
        return trace_.fail(site::attachment_record, OBJST_ERR_ATTACHMENT_CHANGED, number);

    operation change = operation_on(object, number);
    // The source file stays where it is until place_new_files() moves it.
    change.path_token = keep_path(source);
    if (earlier)
        *earlier = change;
    else
        operations_.add(change);
    return OBJST_OK;
}

objst_error attachment_changes::write_in_place(const objst_object_header& object,
                                               std::int32_t number, bool may_replace,
                                               std::string& path) {
    QV_TRY(check(object, number, false, may_replace));
    if (find(object.id, number))
        return trace_.fail(site::attachment_record, OBJST_ERR_ATTACHMENT_CHANGED, number);

    operation change = operation_on(object, number);
    path = path_of(change, change.new_variant_y());
    // The path is recorded only after this succeeds, so a failure leaves neither an entry nor a
    // token behind.
    QV_TRY(files_.clear_way(path));
    // The caller writes straight to the final path, so place_new_files() must flush this file but
    // not move it.
    change.in_place = true;
    change.path_token = keep_path(path);
    operations_.add(change);
    return OBJST_OK;
}

objst_error attachment_changes::remove(const objst_object_header& object, std::int32_t number) {
    QV_TRY(check(object, number, true, true));
    if (find(object.id, number))
        return trace_.fail(site::attachment_record, OBJST_ERR_ATTACHMENT_CHANGED, number);
    operations_.add(operation_on(object, number)).deletes = true;
    return OBJST_OK;
}

void attachment_changes::apply_to(objst_object_header& header) const {
    for (const operation& change : operations_.entries()) {
        if (!objid::identical(change.id, header.id))
            continue;
        // A deletion clears the flag as well, so a header can have a count of 0 with the flag off.
        header.no_attachments = false;
        header.present.set(change.number, !change.deletes);
        if (!change.deletes)
            header.variant_y.set(change.number, change.new_variant_y());
    }
    // Counting the bits afterwards keeps replacements from counting twice: with 1 and 2 present,
    // deleting 1, replacing 2 and adding 5 gives 2.
    header.attachment_count = header.present.count();
    if (header.attachment_count != 0)
        header.no_attachments = false;
}

void attachment_changes::begin_object() {
    operations_before_object_ = operations_.size();
    new_files_before_object_ = new_files_.size();
}

void attachment_changes::cancel_object() {
    operations_.cut_to(operations_before_object_);

    // An older entry with a newer file is a deletion that a move took over.
    for (operation& change : operations_.entries()) {
        // Tokens start at 1, so with two files noted at the start, tokens 1 and 2 are older and 3
        // belongs to this turn. The entry must lose its token before the path is dropped below.
        if (change.path_token > new_files_before_object_) {
            change.deletes = true;
            change.path_token = 0;
        }
    }
    delete_new_files_from(new_files_before_object_);
}

// Runs before the commit point, so that a file still in use fails the commit while it can be
// undone.
objst_error attachment_changes::await_old_files() const {
    for (const operation& change : operations_.entries())
        for (const std::string& path : old_files(change))
            QV_TRY(files_.await_unused(path));
    return OBJST_OK;
}

objst_error attachment_changes::place_new_files() {
    for (const operation& change : operations_.entries()) {
        // Deletions carry no new file, and their token of 0 would give an index out of range.
        if (change.deletes)
            continue;
        std::string& path = new_files_.at(change.path_token - 1);
        if (!change.in_place) {
            std::string target = path_of(change, change.new_variant_y());
            QV_TRY(files_.move_in(path, target));
            // The list must follow the move, so that a later cancel() deletes the file at its new
            // place.
            path = std::move(target);
        }
        QV_TRY(files_.make_durable(path));
    }
    return OBJST_OK;
}

void attachment_changes::cancel() {
    delete_new_files_from(0);
    forget();
}

// One failure does not stop the rest; the last one is returned.
objst_error attachment_changes::delete_old_files() {
    objst_error failure = OBJST_OK;
    for (const operation& change : operations_.entries())
        for (const std::string& path : old_files(change))
            if (const objst_error rc = files_.remove(path); rc != OBJST_OK)
                failure = rc;
    return failure;
}

void attachment_changes::forget() {
    operations_.cut_to(0);
    new_files_.clear();
}

attachment_changes::operation* attachment_changes::find(const dc_object_id& id,
                                                        std::int32_t number) const {
    for (operation& change : operations_.entries())
        if (change.number == number && objid::identical(change.id, id))
            return &change;
    return nullptr;
}

std::uint32_t attachment_changes::keep_path(std::string path) {
    new_files_.push_back(std::move(path));
    return std::uint32_t(new_files_.size());
}

std::string attachment_changes::path_of(const operation& change, bool variant_y) const {
    return files_.names(change.id, change.per_class_names).file(change.number, variant_y);
}

// A deletion covers both variants. A replacement covers only the variant that the committed record
// names, since the other one holds the new file. An attachment that was not there before has no
// old file.
std::vector<std::string> attachment_changes::old_files(const operation& change) const {
    if (change.deletes)
        return {path_of(change, false), path_of(change, true)};
    if (change.was_present)
        return {path_of(change, change.was_variant_y)};
    return {};
}

// Failures are traced but do not stop the loop. For a move not yet placed, the path deleted is the
// source itself.
void attachment_changes::delete_new_files_from(std::size_t first) {
    for (; new_files_.size() > first; new_files_.pop_back()) {
        const std::string& path = new_files_.back();
        trace_.traced(site::attachment_delete, platform::delete_file(path), path);
    }
}

}  // namespace qv::objst
