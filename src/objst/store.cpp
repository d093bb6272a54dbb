/*
 * Opens, locks and closes a store by joining its store file, index, shared tables and attachments.
 * The first opener checks the file's header, fills the shared info in the index's user area under
 * the write lock and puts the file in order; later openers attach and take their paths from that
 * info. find_info must come before whatever reads the info, the broken flag included. The locks
 * are those of the index, and check_locked looks at each one granted for signs of a writer that
 * stopped midway.
 */
#include "objst/store.h"

#include "base/status.h"
#include "base/text.h"
#include "platform/clock.h"
#include "platform/directory.h"
#include "platform/replace.h"

namespace qv::objst {
namespace {

std::string object_table_name(const char* segment_name) {
    return std::string(segment_name) + ".oif";
}

std::string attachment_table_name(const char* segment_name) {
    return std::string(segment_name) + ".cga";
}

void fill(objst_store_info& info, const first_open& request, const objst_file_header& header) {
    info.last_local_id = header.last_local_id;
    // The two differ when the header was saved in a transaction that was never committed.
    info.written_end = info.committed_end = header.committed_end;
    // This end still lies past the bytes of an uncommitted tail: with committed_end 4096 and
    // written_end 6000 in the header, both become 4096 and take_over clears what follows.
    info.zeroed_end = header.zeroed_end;
    set_field(info.store_path, request.path);
    set_field(info.attachment_directory, request.attachment_directory);
    set_field(info.mirror_path, request.mirror_path);
    info.mirrored = !request.mirror_path.empty();
}

}  // namespace

objst_error store::create(const std::string& path, const index_files& files,
                          std::int32_t nb_of_att_subdirs) {
    const tracer trace;
    store_file file(trace);
    QV_TRY(file.create(path));

    const auto identifier = std::uint32_t(std::time(nullptr));
    QV_TRY(trace.traced(site::create_index, object_index::create(files, identifier)));
    // The header comes after the index, so a failed index leaves a file too short for open to
    // accept.
    QV_TRY(file.write(0, bytes_of(objst_file_header{.magic = store_magic,
                                                    .version = store_version,
                                                    .nb_of_att_subdirs = nb_of_att_subdirs,
                                                    .last_local_id = 0,
                                                    .written_end = first_record,
                                                    .committed_end = first_record,
                                                    .zeroed_end = first_record,
                                                    .identifier = identifier,
                                                    .state = objst_file_state::created})));
    QV_TRY(file.flush());
    QV_TRY(file.close());
    return trace.traced(site::create_file, platform::flush_directory_of(path), path);
}

objst_error store::open_first(const first_open& request) {
    trace.name_store(request.path);
    QV_TRY(check_age(request));
    objst_file_header header;
    QV_TRY(file.open(request.path, header));
    QV_TRY(check_clock(header.last_local_id));
    if (!request.mirror_path.empty())
        QV_TRY(file.open_mirror(request.mirror_path));
    QV_TRY(file.check_saved(header));
    QV_TRY(index.open_first(request.index, header.identifier, request.segment_name,
                            request.memory_size));

    // Later openers can come in as soon as the tables exist, but must wait for the file.
    QV_TRY(find_info());
    QV_TRY(lock_for_writing(default_lock_seconds));
    fill(file.info(), request, header);
    attachments.set_directory(request.attachment_directory, header.nb_of_att_subdirs);
    if (!objects.create(object_table_name(request.segment_name)))
        return trace.fail(site::open_object_table, OBJST_ERR_OBJECT_TABLE);
    if (!changes.operations().create(attachment_table_name(request.segment_name)))
        return trace.fail(site::open_attachment_table, OBJST_ERR_CREATE_ATTACHMENT_TABLE);

    // Later openers may be at work already, so a failure must reach them through the shared broken
    // flag, which fails their open or next lock.
    if (const objst_error rc = file.take_over(); rc != OBJST_OK) {
        mark_broken();
        return rc;
    }
    return unlock();
}

objst_error store::open(const char* segment_name) {
    QV_TRY(index.open(segment_name));
    QV_TRY(find_info());
    if (is_broken())
        return trace.fail(site::broken, OBJST_ERR_CORRUPT);
    if (!objects.attach(object_table_name(segment_name)))
        return trace.fail(site::open_object_table, OBJST_ERR_OBJECT_TABLE);
    // Only a change of attachments misses this one.
    changes.operations().attach(attachment_table_name(segment_name));

    // The first opener fills the info before it creates the object table, so the paths are there
    // once that table attaches.
    const objst_store_info& info = file.info();
    trace.name_store(field_text(info.store_path));
    objst_file_header header;
    QV_TRY(file.open(field_text(info.store_path), header));
    attachments.set_directory(field_text(info.attachment_directory), header.nb_of_att_subdirs);
    return info.mirrored ? file.open_mirror(field_text(info.mirror_path)) : OBJST_OK;
}

objst_error store::check_age(const first_open& request) const {
    // Zero turns the check off; a file written exactly at not_before is still young enough.
    if (request.not_before == 0)
        return OBJST_OK;
    platform::entry found;
    if (platform::describe(request.path, found) != OS_OK)
        return trace.fail(site::open_age, OS_ERR_FILE_NOT_FOUND);
    if (found.last_write < request.not_before)
        return trace.fail(site::open_age, OBJST_ERR_TOO_OLD);
    return OBJST_OK;
}

// Object numbers are reckoned at 2^17 for each day since 1991.
objst_error store::check_clock(std::uint32_t last_local_id) const {
    constexpr std::time_t start_of_1991 = 662688000;
    constexpr std::time_t seconds_per_day = 86400;
    constexpr int earliest_year = 1993;
    constexpr int day_shift = 17;

    const std::time_t now = std::time(nullptr);
    if (now < start_of_1991 || platform::to_calendar(now).year < earliest_year)
        return trace.fail(site::open_clock, OBJST_ERR_CLOCK);
    // On day 12000 the highest number accepted is 12000 * 131072 = 1572864000; one more is
    // refused. The 64-bit day keeps the shift from overflowing.
    const std::int64_t day = (now - start_of_1991) / seconds_per_day;
    if (day << day_shift < last_local_id)
        return trace.fail(site::open_local_id, OBJST_ERR_ID_AHEAD_OF_CLOCK,
                          (last_local_id >> day_shift) - day);
    return OBJST_OK;
}

objst_error store::find_info() {
    void* const area = OBJIX_user_area(index.handle(), sizeof(objst_store_info));
    if (!area)
        return trace.fail(site::open_index, OBJST_ERR_CORRUPT);
    file.share(*static_cast<objst_store_info*>(area));
    return OBJST_OK;
}

// On success the lock stays held, so no writer can change the store between the saved header and
// the close.
objst_error store::prepare_last_close() {
    QV_TRY(lock_for_writing(default_lock_seconds));
    const objst_error rc = file.save_header();
    if (rc != OBJST_OK)
        unlock();
    return rc;
}

objst_error store::close(bool last) {
    // The flag lies in the index's user area, so it is read before the index is closed. Each part
    // is closed even if another fails; a broken store outranks the file's error, and that one the
    // index's.
    const bool broken = is_broken();
    objects.detach();
    changes.operations().detach();
    const objst_error file_closed = file.close();
    const objst_error index_closed = last ? index.close_last() : index.close();
    if (broken)
        return trace.fail(site::broken, OBJST_ERR_CORRUPT);
    return file_closed != OBJST_OK ? file_closed : index_closed;
}

objst_error store::lock_for_reading() {
    return check_locked(OBJIX_read_lock(index.handle()));
}

objst_error store::lock_for_writing(std::int32_t seconds) {
    return check_locked(OBJIX_write_lock_timeout(index.handle(), seconds));
}

// The holder that we waited for may have broken the store, or lost the lock in mid-transaction.
objst_error store::check_locked(objix_error locked) {
    // Appending moves written_end alone, so a difference under a lock just granted means that the
    // last writer never finished its transaction.
    if (locked == OBJIX_OK && file.info().written_end != file.info().committed_end) {
        trace.fail(site::writer_vanished, OBJST_ERR_CORRUPT);
        mark_broken();
    } else if (locked == OBJIX_ERR_RECOVERY_NEEDED) {
        mark_broken();
    }
    if (!is_broken())
        return trace.traced(site::lock, locked);
    // Gives back a lock that may just have been granted, since callers take a failure to mean that
    // they hold none.
    OBJIX_unlock(index.handle());
    return trace.fail(site::broken, OBJST_ERR_CORRUPT);
}

objst_error store::current_mark(index_mark& now) const {
    now.committed_end = file.info().committed_end;
    return trace.traced(site::index_find, objix::changes_of(index.handle(), now.index));
}

objst_error store::find_record(const dc_object_id& id, position& at) {
    index_mark now;
    QV_TRY(current_mark(now));
    // The cache is asked under the mark of this moment; an absent id is not remembered, because
    // the failed index search returns first.
    if (positions.find(now, id, at))
        return OBJST_OK;
    QV_TRY(index.find(id, at));
    positions.remember(now, id, at);
    return OBJST_OK;
}

objst_error store::unlock() {
    return trace.traced(site::unlock, OBJIX_unlock(index.handle()));
}

void store::mark_broken() {
    // Other openers see the flag at their next lock; the index is marked separately for its own
    // recovery.
    file.info().broken = true;
    OBJIX_mark_for_recovery(index.handle());
}

}  // namespace qv::objst
