#include "objix/locks.h"

#include <algorithm>
#include <ctime>

#include "base/scope_exit.h"
#include "base/status.h"
#include "objix/ixcache.h"
#include "os/object_names.h"
#include "platform/clock.h"
#include "platform/holder.h"

namespace qv::objix {

objix_error database_lock::set_up() {
    const os_rc opened =
        holders_segment_.open_or_create(os::segment_name(db_.name + ".lk"), sizeof(lock_record));
    if (opened != OS_OK || holders_segment_.bytes().size() != sizeof(lock_record))
        return db_.fail(site::read_lock, opened != OS_OK ? opened : OBJIX_ERR_NO_LOCKS);
    holders_ = reinterpret_cast<lock_record*>(holders_segment_.bytes().data());
    QV_TRY(exclusive_.open(db_.name, "exl"));
    QV_TRY(readers_.open(db_.name, "sig"));
    QV_TRY(gate_.open(db_.name, "rd"));
    is_set_up_ = true;
    QV_TRY(lock_for_reading());
    return unlock();
}

objix_error database_lock::lock_for_reading() {
    if (db_.is_private)
        return OBJIX_OK;
    db_.state->lock_activity.store(1, std::memory_order_relaxed);
    if (!is_set_up_)
        return db_.fail(site::read_lock, OBJIX_ERR_NO_LOCKS);

    // Counted twice, this reader would stay for good after its one unlock.
    if (held_ == held::read)
        return OBJIX_OK;

    QV_TRY(db_.traced(site::read_lock, wait_for_open_gate()));
    QV_TRY(db_.traced(site::read_lock, take_exclusive(lock_seconds)));
    reader_slot* const slot = own_reader_slot(true);
    if (!slot) {
        exclusive_.clear();
        return db_.fail(site::read_lock, OS_ERR_TIMEOUT);
    }
    ++slot->shares;
    if (db_.state->readers++ == 0)
        readers_.set_for_nobody();
    held_ = held::read;
    exclusive_.clear();
    return OBJIX_OK;
}

// A writer that ended with the gate closed leaves it to the platform to open.
objix_error database_lock::wait_for_open_gate() {
    os_rc rc = gate_.wait(1);
    for (int retries = 0; rc == OS_ERR_TIMEOUT && retries < lock_seconds; ++retries)
        rc = gate_.wait(1);
    return rc;
}

objix_error database_lock::take_exclusive(std::int32_t seconds) {
    bool taken_over = false;
    QV_TRY(exclusive_.request(seconds, taken_over));
    if (taken_over)
        mend_after_ended_holder();
    if (db_.state->recovery_needed) {
        exclusive_.clear();
        return OBJIX_ERR_RECOVERY_NEEDED;
    }
    return OBJIX_OK;
}

// The holder of "exl" ended: a writer, or a reader counting itself in or out. What it may have left
// half done is not believed.
void database_lock::mend_after_ended_holder() {
    const platform::holder writer = holders_->writer;
    if (writer != platform::nobody && platform::is_gone(writer)) {
        if (holders_->writer_changed)
            db_.state->recovery_needed = 1;
        db_.state->modify_running = 0;  // it may have ended in a modify that changed nothing yet
        holders_->pins_left = 1;
        cache_.mend_tables();  // no reader was in while it held the lock
        holders_->writer_changed = 0;
        holders_->writer = platform::nobody;
    }
    give_back_ended_readers();

    // The count follows the slots, whichever of the two the reader changed last.
    std::uint32_t shares = 0;
    for (const reader_slot& slot : holders_->readers)
        if (slot.holder != platform::nobody)
            shares += slot.shares;
    db_.state->readers = shares;
    if (shares == 0)
        readers_.clear();
    else
        readers_.set_for_nobody();
}

// Under "exl".
void database_lock::give_back_ended_readers() {
    for (reader_slot& slot : holders_->readers) {
        const platform::holder reader = slot.holder;
        if (reader == platform::nobody || !platform::is_gone(reader))
            continue;
        db_.state->readers -= std::min(db_.state->readers, slot.shares);
        slot.shares = 0;
        slot.holder = platform::nobody;
        holders_->pins_left = 1;
    }
    if (db_.state->readers == 0)
        readers_.clear();
}

// Under "exl". Null when there is none, and none is free for a new one.
reader_slot* database_lock::own_reader_slot(bool make) {
    const platform::holder own = platform::own_holder();
    if (reader_slot& last = holders_->readers[slot_hint_]; last.holder == own)
        return &last;
    const auto find = [&] {
        reader_slot* free = nullptr;
        for (reader_slot& slot : holders_->readers) {
            if (slot.holder == own)
                return &slot;
            if (!free && slot.holder == platform::nobody)
                free = &slot;
        }
        return make ? free : nullptr;
    };
    reader_slot* found = find();
    if (!found && make) {
        give_back_ended_readers();
        found = find();
    }
    if (found && found->holder != own) {
        found->shares = 0;
        found->holder = own;
    }
    if (found)
        slot_hint_ = std::size_t(found - holders_->readers);
    return found;
}

objix_error database_lock::lock_for_writing(std::int32_t seconds) {
    if (db_.is_private)
        return OBJIX_OK;
    db_.state->lock_activity.store(1, std::memory_order_relaxed);
    if (is_unusable_)
        return db_.fail(site::write_lock, OBJIX_ERR_LOCKS_UNUSABLE);
    if (!is_set_up_)
        return db_.fail(site::write_lock, OBJIX_ERR_NO_LOCKS);

    const platform::milliseconds start = platform::ticks();
    const auto seconds_left = [&] {
        return seconds - std::int32_t((platform::ticks() - start) / std::chrono::seconds(1));
    };
    if (const objix_error rc = take_exclusive(std::max(seconds, 0)); rc != OBJIX_OK) {
        is_unusable_ = rc != OS_ERR_TIMEOUT && rc != OBJIX_ERR_RECOVERY_NEEDED;
        return db_.fail(site::write_lock_guard, rc);
    }
    gate_.set();
    scope_exit open_gate([&] { gate_.clear(); });

    // A reader that passed the gate before it closed may come in while we wait for the others, and
    // one may end without leaving.
    while (db_.state->readers != 0) {
        give_back_ended_readers();
        if (db_.state->readers == 0)
            break;
        exclusive_.clear();
        const bool in_time = seconds_left() > 0;
        if (in_time) {
            const os_rc waited = readers_.wait(1);
            if (waited != OS_OK && waited != OS_ERR_TIMEOUT)
                return db_.fail(site::write_lock_readers, waited);
        }
        QV_TRY(db_.traced(site::write_lock_guard, take_exclusive(std::max(seconds_left(), 0))));
        gate_.set();
        if (!in_time && db_.state->readers != 0) {
            give_back_ended_readers();
            if (db_.state->readers == 0)
                break;
            exclusive_.clear();
            return db_.fail(site::write_lock_readers, OS_ERR_TIMEOUT);
        }
    }
    open_gate.dismiss();

    // Alone now: what holders that ended in a fetch or a modify left behind is of no one.
    if (holders_->pins_left.exchange(0)) {
        cache_.forget_pins();
        db_.state->fetches_running = 0;
    }
    holders_->writer_changed = 0;
    holders_->writer = platform::own_holder();
    held_ = held::write;
    return OBJIX_OK;
}

void database_lock::note_change() {
    if (held_ == held::write && !holders_->writer_changed)
        holders_->writer_changed = 1;
}

objix_error database_lock::unlock() {
    if (db_.is_private)
        return OBJIX_OK;
    db_.state->last_unlock.store(std::time(nullptr), std::memory_order_relaxed);
    if (!is_set_up_)
        return OBJIX_ERR_NO_LOCKS;
    if (held_ == held::none)
        return OBJIX_OK;

    QV_TRY(db_.traced(site::unlock, is_writer() ? unlock_writer() : unlock_reader()));
    held_ = held::none;
    OS_sleep(0);
    return OBJIX_OK;
}

objix_error database_lock::unlock_reader() {
    bool taken_over = false;
    QV_TRY(exclusive_.request(lock_seconds, taken_over));
    if (taken_over)
        mend_after_ended_holder();
    if (reader_slot* const slot = own_reader_slot(false); slot && slot->shares != 0) {
        if (--slot->shares == 0)
            slot->holder = platform::nobody;
        if (db_.state->readers != 0 && --db_.state->readers == 0)
            readers_.clear();
    }
    exclusive_.clear();
    return OBJIX_OK;
}

// The gate opens first: afterwards it may be the next writer's.
objix_error database_lock::unlock_writer() {
    holders_->writer = platform::nobody;
    holders_->writer_changed = 0;
    gate_.clear();
    exclusive_.clear();
    return OBJIX_OK;
}

void database_lock::release_all_waiters() {
    if (!is_set_up_)
        return;
    readers_.clear();
    gate_.clear();
    exclusive_.clear();
}

}  // namespace qv::objix
