#pragma once

#include "objix/context.h"
#include "objix/semaphore.h"
#include "platform/segment.h"

namespace qv::objix {

class container_cache;

inline constexpr std::int32_t lock_seconds = 100;

// One handle's side of the lock between processes: many readers or one writer, and a waiting writer
// keeps new readers out.
//
// A holder that ends without its unlock does not keep the others out: the next process to take
// "exl" after it finds out. A reader's share is given back. A writer that had begun to change the
// database leaves it needing recovery; one that had not is simply let go.
class database_lock {
public:
    database_lock(const context& db, container_cache& cache) : db_(db), cache_(cache) {}

    objix_error set_up();

    objix_error lock_for_reading();
    objix_error lock_for_writing(std::int32_t seconds);
    objix_error unlock();

    bool is_writer() const { return held_ == held::write; }

    // Before the first change under the write lock: a writer that ends from now on leaves the
    // database needing recovery.
    void note_change();

    // Of the shared cache slot that is being filled; null for a private database.
    shared_word* loading_slot() const { return holders_ ? &holders_->loading_slot : nullptr; }

    // Cache slots may stay pinned by a holder that ended.
    void note_pins_left() {
        if (holders_)
            holders_->pins_left = 1;
    }

    // The database's owner is going away: nobody may be left waiting.
    void release_all_waiters();

private:
    enum class held { none, read, write };

    objix_error wait_for_open_gate();
    objix_error take_exclusive(std::int32_t seconds);
    void mend_after_ended_holder();
    void give_back_ended_readers();
    reader_slot* own_reader_slot(bool make);
    objix_error unlock_reader();
    objix_error unlock_writer();

    const context& db_;
    container_cache& cache_;
    platform::segment holders_segment_;
    lock_record* holders_ = nullptr;
    semaphore exclusive_;        // guards the reader count; a writer keeps it
    semaphore gate_;             // taken by a writer to stop new readers
    semaphore readers_;          // taken while there are readers
    std::size_t slot_hint_ = 0;  // where this process's reader slot was last
    held held_ = held::none;
    bool is_set_up_ = false;
    bool is_unusable_ = false;
};

}  // namespace qv::objix
