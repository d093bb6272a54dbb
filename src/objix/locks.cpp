#include "objix/locks.h"

#include <algorithm>
#include <ctime>

#include "base/scope_exit.h"
#include "base/status.h"
#include "platform/clock.h"

namespace qv::objix {

objix_error database_lock::set_up() {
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
    QV_TRY(db_.traced(site::read_lock, exclusive_.request(lock_seconds)));
    if (db_.state->readers++ == 0)
        readers_.set();
    held_ = held::read;
    return exclusive_.clear();
}

objix_error database_lock::wait_for_open_gate() {
    os_rc rc = gate_.wait(1);
    for (int retries = 0; rc == OS_ERR_TIMEOUT && retries < lock_seconds; ++retries)
        rc = gate_.wait(1);
    return rc;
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
    std::int32_t left = std::max(seconds, 0);
    if (const os_rc rc = exclusive_.request(left); rc != OS_OK) {
        is_unusable_ = rc != OS_ERR_TIMEOUT;
        return db_.fail(site::write_lock_guard, rc);
    }
    gate_.set();
    scope_exit open_gate([&] { gate_.clear(); });

    // A reader that passed the gate before it closed may come in while we wait for the others.
    while (db_.state->readers != 0) {
        exclusive_.clear();
        QV_TRY(db_.traced(site::write_lock_readers, wait_for_last_reader(left)));
        QV_TRY(db_.traced(site::write_lock_guard, exclusive_.request(left)));
        gate_.set();
        left = seconds - std::int32_t((platform::ticks() - start) / std::chrono::seconds(1));
        if (db_.state->readers != 0 && left <= 0) {
            exclusive_.clear();
            return db_.fail(site::write_lock_readers, OS_ERR_TIMEOUT);
        }
    }
    open_gate.dismiss();
    held_ = held::write;
    return OBJIX_OK;
}

objix_error database_lock::wait_for_last_reader(std::int32_t& seconds) {
    os_rc rc = readers_.wait(1);
    while (rc == OS_ERR_TIMEOUT && --seconds > 0)
        rc = readers_.wait(1);
    return rc;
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
    QV_TRY(exclusive_.request(lock_seconds));
    if (--db_.state->readers == 0)
        readers_.clear();
    return exclusive_.clear();
}

// The gate opens first: afterwards it may be the next writer's.
objix_error database_lock::unlock_writer() {
    gate_.clear();
    return exclusive_.clear();
}

void database_lock::release_all_waiters() {
    if (!is_set_up_)
        return;
    readers_.clear();
    gate_.clear();
    exclusive_.clear();
}

}  // namespace qv::objix
