// Closing, and keeping alive the ram-key segments of an opener that leaves.
#include <quillmarsh/objix.h>

#include "objix/handles.h"
#include "objix/save.h"

namespace qv::objix {
namespace {

// A named segment lives only while some process holds it.
void hand_over_segments(const database& db) {
    // At most 10 waits of 10 seconds, so closing is held up for a limited time even if no first
    // opener takes the segments over.
    constexpr int most_waits = 10;
    constexpr std::uint32_t wait_seconds = 10;

    // A first opener in this process can attach nothing while we wait.
    for (database* other : open_databases())
        if (other->is_first_opener && !other->is_private && other->name == db.name)
            other->ramkeys.attach_created();

    for (int waits = 0; waits < most_waits; ++waits) {
        // Done once the first opener has attached as many segments as this one; when recovery is
        // needed there is no point in waiting.
        if (db.state->first_opener_segments >= db.ramkeys.attached() || db.state->recovery_needed)
            break;
        OS_sleep(wait_seconds);
    }
}

// Every step runs, and the first failure is the answer.
objix_error close(objix_handle handle, bool saves) {
    database* resolved = nullptr;
    // A handle that does not resolve returns here, before anything is ended.
    QV_TRY(resolve(handle, resolved));
    // From here the handle is ended, but this pointer keeps the database alive until the return.
    const std::unique_ptr<database> db = end_handle(handle);

    objix_error rc = db->state->recovery_needed ? OBJIX_ERR_RECOVERY_NEEDED : OBJIX_OK;
    // A database that needs recovery is not saved. The save has its own within_memory, so its
    // failure becomes a code and the steps below still run.
    if (rc == OBJIX_OK && saves)
        rc = within_memory([&] { return save(*db); });
    // Both calls run while the list is built, the file's close first, so a failure there does not
    // keep the lock held.
    for (const objix_error step : {db->file.close(), db->lock.unlock()})
        rc = rc != OBJIX_OK ? rc : step;
    if (db->is_first_opener)
        db->lock.release_all_waiters();
    else
        hand_over_segments(*db);
    return db->traced(site::close, rc);
}

// A caller that already holds the writer's lock attaches under it and keeps it.
objix_error attach_under_lock(database& db) {
    if (db.lock.is_writer())
        return db.ramkeys.attach();
    QV_TRY(db.lock.lock_for_writing(lock_seconds));
    const objix_error rc = db.ramkeys.attach();
    // Unlocks even when attaching failed, whose code then takes precedence.
    const objix_error unlocked = db.lock.unlock();
    return rc != OBJIX_OK ? rc : unlocked;
}

objix_error first_opener_check(database& db) {
    QV_TRY(attach_under_lock(db));
    // Serves the first openers of this process under any name, but passes over those that need
    // recovery.
    for (database* other : open_databases())
        if (other->is_first_opener && !other->state->recovery_needed)
            QV_TRY(other->ramkeys.attach_created());
    return db.state->recovery_needed ? OBJIX_ERR_RECOVERY_NEEDED : OBJIX_OK;
}

}  // namespace
}  // namespace qv::objix

using namespace qv::objix;

objix_error OBJIX_close_last(objix_handle handle) {
    return within_memory([&] { return close(handle, true); });
}

objix_error OBJIX_close(objix_handle handle) {
    return within_memory([&] { return close(handle, false); });
}

objix_error OBJIX_first_opener_check(objix_handle handle) {
    return with_database(handle, [](database& db) {
        return db.traced(site::first_opener_check, first_opener_check(db));
    });
}

void OBJIX_wait_for_first_openers(void) {
    within_memory([] {
        // First openers are skipped, as they are the ones the others wait for.
        for (const database* db : open_databases())
            if (!db->is_first_opener)
                hand_over_segments(*db);
        return OBJIX_OK;
    });
}
