#pragma once

#include "objix/context.h"
#include "objix/data_file.h"
#include "objix/ixcache.h"
#include "objix/key_order.h"
#include "objix/locks.h"
#include "objix/ramkeys.h"

namespace qv::objix {

// One opener's view of a database: what a handle stands for.
struct database : context {
    database(objix_compare_fn compare, objix_copy_fn copy) : order(compare, copy) {}

    // Reads the container of a ram-key and checks its head.
    objix_error visit(const ramkey& leading_to, pinned_container& held);

    // The answer for an element that cannot be read.
    [[gnu::cold]] objix_error bad_element(const pinned_container& held, std::uint32_t slot) const;

    // Has the data file say that it is not saved, ahead of the first change since a save, and the
    // lock know that its holder changes the database.
    objix_error begin_change() {
        lock.note_change();
        return state->modified ? OBJIX_OK : mark_changed();
    }
    objix_error mark_changed();

    // A change that fails half-way is not undone.
    objix_error recovery_on_failure(site place, objix_error code);

    memory_block state_block;
    data_file file{*this};
    database_lock lock{*this, cache};
    container_cache cache{*this, file, lock};
    ramkey_index ramkeys{*this};
    key_order order;

    bool in_user_function = false;
    cursor last_modified;    // a hint: it may be stale
    byte_vector key_buffer;  // of a container's size
};

// While one lives its handle is a reader among others, whom writers can see.
class reading_scope {
public:
    explicit reading_scope(database& db) : db_(db) {
        db_.cache.set_reading(true);
        if (!db_.is_private)
            ++db_.state->fetches_running;
    }
    reading_scope(const reading_scope&) = delete;
    reading_scope& operator=(const reading_scope&) = delete;
    ~reading_scope() {
        if (!db_.is_private)
            --db_.state->fetches_running;
        db_.cache.set_reading(false);
    }

private:
    database& db_;
};

// Keeps a change from overlapping with the work of a process that skipped the lock.
class writing_scope {
public:
    explicit writing_scope(database& db) : db_(db) {}
    writing_scope(const writing_scope&) = delete;
    writing_scope& operator=(const writing_scope&) = delete;
    ~writing_scope() {
        if (entered_)
            db_.state->modify_running.store(0, std::memory_order_release);
    }

    // A reader counts itself and then looks for a writer, so one of the two sees the other.
    bool enter() {
        entered_ = !db_.is_private && db_.state->modify_running.exchange(1) == 0;
        return entered_ || db_.is_private;
    }
    bool sees_readers() const { return db_.state->fetches_running != 0; }

private:
    database& db_;
    bool entered_ = false;
};

}  // namespace qv::objix
