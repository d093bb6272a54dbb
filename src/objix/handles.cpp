/*
 * Turns the handles that callers hold into open databases and carries the small calls of the C
 * interface. Most of these go through with_database(), which resolves the handle, refuses a
 * database that needs recovery and turns exhausted memory into a status. The handle table and the
 * list of open databases belong to the process and must agree: make_handle() enters a database in
 * both, and end_handle() takes it out of both and gives ownership back.
 */
#include "objix/handles.h"

#include <array>

#include "base/text.h"

// Handles point into one table that outlives them, so a closed or wild one is told safely.
struct objix_database {
    std::uint32_t magic;
    qv::objix::database* db;
};

namespace qv::objix {
namespace {

constexpr std::uint32_t open_magic = 0x49b00175;

// A database that is still open when the process ends is not closed: that would save it.
struct {
    std::array<objix_database, OBJIX_MAX_OPENS> handles;
    std::size_t next = 0;  // going round makes a closed handle stay closed for long
    std::vector<database*>* opened = nullptr;
} process;

// The vector is made on first use and is not destroyed at process exit.
std::vector<database*>& opened() {
    if (!process.opened)
        process.opened = new std::vector<database*>;
    return *process.opened;
}

}  // namespace

const std::vector<database*>& open_databases() {
    return opened();
}

// The list grows while the unique_ptr still owns the database, so a failed allocation leaks
// nothing. The search has no other end than a free entry, hence the limit on open databases.
objix_handle make_handle(std::unique_ptr<database> db) {
    opened().push_back(db.get());
    objix_database* handle = nullptr;
    do
        handle = &process.handles[process.next++ % process.handles.size()];
    while (handle->magic == open_magic);
    *handle = {open_magic, db.release()};
    return handle;
}

std::unique_ptr<database> end_handle(objix_handle handle) {
    std::erase(opened(), handle->db);
    // Emptying the entry also clears its magic, so resolve() refuses the old handle until the
    // entry is used again.
    return std::unique_ptr<database>(std::exchange(*handle, {}).db);
}

objix_error resolve(objix_handle handle, database*& db) {
    // Unsigned arithmetic turns a null handle or one below the table into a huge offset, so one
    // comparison covers both sides. The magic is read last, once the pointer is known to be a
    // table entry.
    const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(handle) -
                                  reinterpret_cast<std::uintptr_t>(process.handles.data());
    if (offset >= sizeof process.handles || offset % sizeof *handle != 0 ||
        handle->magic != open_magic)
        return fail(site::handle, OBJIX_ERR_HANDLE);
    db = handle->db;
    return db->in_user_function ? db->fail(site::handle, OBJIX_ERR_IN_USER_FUNCTION) : OBJIX_OK;
}

}  // namespace qv::objix

using namespace qv::objix;

// Null stands for a size beyond the area as well as for a handle that cannot be used.
void* OBJIX_user_area(objix_handle handle, uint32_t size) {
    void* area = nullptr;
    with_database(handle, [&](database& db) {
        area = size <= OBJIX_USER_AREA_SIZE ? db.state->user_area : nullptr;
        return OBJIX_OK;
    });
    return area;
}

objix_error OBJIX_get_counts(objix_handle handle, objix_counts* counts) {
    return with_database(handle, [&](database& db) {
        *counts = {db.state->record_count, db.state->segments_in_use, db.state->container_count};
        return OBJIX_OK;
    });
}

objix_error OBJIX_get_parameters(objix_handle handle, objix_parameters* parameters) {
    return with_database(handle, [&](database& db) {
        *parameters = db.sizes.parameters;
        return OBJIX_OK;
    });
}

objix_error OBJIX_get_names(objix_handle handle, char* data_path, char* segment_path) {
    return with_database(handle, [&](database& db) {
        qv::copy_out(data_path, qv::field_text({db.state->data_path, OBJIX_MAX_PATH_LENGTH}));
        qv::copy_out(segment_path, qv::field_text({db.state->segment_path, OBJIX_MAX_PATH_LENGTH}));
        return OBJIX_OK;
    });
}

objix_error OBJIX_mark_for_recovery(objix_handle handle) {
    return with_database(handle, [](database& db) {
        // From here on resolve_usable() refuses the database, to each process that shares this
        // state.
        db.state->recovery_needed = 1;
        return OBJIX_OK;
    });
}

objix_error OBJIX_read_lock(objix_handle handle) {
    return with_database(handle, [](database& db) { return db.lock.lock_for_reading(); });
}

objix_error OBJIX_write_lock(objix_handle handle) {
    return with_database(handle, [](database& db) {
        return db.traced(site::write_lock, db.lock.lock_for_writing(lock_seconds));
    });
}

objix_error OBJIX_write_lock_timeout(objix_handle handle, int32_t seconds) {
    return with_database(handle, [&](database& db) { return db.lock.lock_for_writing(seconds); });
}

// Avoids with_database() because the lock must be given back even when the database needs
// recovery; that failure is still reported, ahead of the unlock's own result.
objix_error OBJIX_unlock(objix_handle handle) {
    return within_memory([&]() -> objix_error {
        database* db = nullptr;
        QV_TRY(resolve(handle, db));

        // Asked before the lock goes: what a later holder does is not this caller's failure.
        const objix_error usable = resolve_usable(handle, db);
        const objix_error unlocked = db->lock.unlock();
        return usable != OBJIX_OK ? usable : unlocked;
    });
}
