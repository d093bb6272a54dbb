#include "objix/save.h"

#include <ctime>

#include "objix/file_pair.h"
#include "objix/handles.h"
#include "objix/segment_file.h"
#include "platform/clock.h"

namespace qv::objix {
namespace {

// The time is all that ties a segment file to its data file, so no two saves may share one.
std::uint32_t new_save_time(std::optional<std::uint32_t> last) {
    const auto now = std::uint32_t(std::time(nullptr));
    return last && *last >= now ? *last + 1 : now;
}

// A stamp that failed may be on the disk all the same, and must not stay there while changes go on.
objix_error stamp_as_saved(database& db, std::uint32_t time) {
    const objix_error rc = db.file.write_stamp({objix_file_status::saved, time});
    if (rc == OBJIX_OK)
        db.state->modified = db.state->ramkeys_changed = 0;
    else if (db.state->modified)
        db.recovery_on_failure(site::save, db.mark_changed());
    return rc;
}

// Once every changed container is written. The segment file is kept if it may be and is still true.
objix_error commit(database& db, bool may_keep_ramkeys) {
    static bool process_has_saved = false;

    save_stamp stamp;
    QV_TRY(db.file.read_stamp(stamp));
    std::optional<std::uint32_t> time = time_of_segment_file(db.segment_path);

    // Files that agree already are left alone: writing them again could only lose them.
    if (!db.state->modified && stamp.status == objix_file_status::saved && time == stamp.time)
        return OBJIX_OK;

    QV_TRY(db.file.flush());
    if (!may_keep_ramkeys || db.state->ramkeys_changed || !process_has_saved || !time) {
        time = new_save_time(time);
        db.state->ramkeys_changed = 1;
        QV_TRY(write_segment_file(db, db.segment_path, *time));
        process_has_saved = true;
    }
    return stamp_as_saved(db, *time);
}

objix_error save_and_copy(database& db, const file_pair& copy) {
    QV_TRY(db.traced(site::copy_segment_file, copy.check()));
    save_stamp stamp{objix_file_status::saved, new_save_time(std::nullopt)};
    if (db.is_temporary) {
        QV_TRY(db.cache.create_temporary_file());
        QV_TRY(db.cache.flush_all());
    } else {
        QV_TRY(save(db));
        QV_TRY(db.traced(site::save, db.file.read_stamp(stamp)));
    }
    QV_TRY(db.traced(site::copy_segment_file, write_segment_file(db, copy.segment, stamp.time)));
    if (const objix_error rc = db.file.copy_to(copy.data, stamp); rc != OBJIX_OK) {
        db.fail(site::copy_data_file, rc, copy.data);
        return db.fail(site::copy_failed, OBJIX_ERR_COPY_FAILED, rc);
    }
    return OBJIX_OK;
}

struct cleaning {
    std::int32_t most_seconds, most_looked, most_written;
    std::int32_t &looked, &written, &status;
};

// Leaves the status at 0 when it has been through all slots.
objix_error clean_slots(database& db, const cleaning& job) {
    const platform::milliseconds start = platform::ticks();
    db.state->lock_activity = 0;
    for (std::uint32_t slot = 0; slot < db.cache.size() && job.status == 0; ++slot) {
        if (db.state->lock_activity != 0) {
            job.status = OBJIX_CLEAN_LOCK_WANTED;
            break;
        }
        bool written = false;
        QV_TRY(db.cache.clean(slot, written));
        ++job.looked;
        if (written && ++job.written >= job.most_written)
            job.status = OBJIX_CLEAN_WROTE_ENOUGH;
        else if (job.looked >= job.most_looked)
            job.status = OBJIX_CLEAN_LOOKED_ENOUGH;
        else if ((platform::ticks() - start) / std::chrono::seconds(1) > job.most_seconds)
            job.status = OBJIX_CLEAN_OUT_OF_TIME;
    }
    return OBJIX_OK;
}

objix_error clean_cache(database& db, const cleaning& job) {
    writing_scope writing(db);
    if (!writing.enter())
        return OBJIX_ERR_CLEAN_DURING_MODIFY;
    if (writing.sees_readers())
        return OBJIX_ERR_CLEAN_DURING_FETCH;
    if (!db.state->modified) {
        job.status = OBJIX_CLEAN_NOTHING_TO_DO;
        return OBJIX_OK;
    }
    QV_TRY(clean_slots(db, job));
    if (job.status == 0) {
        QV_TRY(commit(db, true));
        job.status = OBJIX_CLEAN_SAVED;
    }
    return OBJIX_OK;
}

}  // namespace

objix_error save(database& db) {
    if (db.is_temporary)
        return OBJIX_OK;

    // Half a change must not be saved; its process may have died in it.
    if (db.state->modify_running)
        return db.fail(site::save, OBJIX_ERR_RECOVERY_NEEDED);
    QV_TRY(db.cache.flush_all());
    return db.traced(site::save, commit(db, false));
}

}  // namespace qv::objix

using namespace qv::objix;

objix_error OBJIX_save(objix_handle handle) {
    return with_database(handle, save);
}

objix_error OBJIX_save_and_copy(objix_handle handle, const char* path_data,
                                const char* filename_data, const char* path_seg,
                                const char* filename_seg) {
    return with_database(handle, [&](database& db) {
        return save_and_copy(db, {path_data, filename_data, path_seg, filename_seg});
    });
}

objix_error OBJIX_clean_cache(objix_handle handle, int32_t most_seconds, int32_t most_looked,
                              int32_t most_written, int32_t* looked, int32_t* written,
                              int32_t* status) {
    *looked = *written = *status = 0;
    const cleaning job{most_seconds, most_looked, most_written, *looked, *written, *status};
    return with_database(
        handle, [&](database& db) { return db.traced(site::clean_cache, clean_cache(db, job)); });
}
