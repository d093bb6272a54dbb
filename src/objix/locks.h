#pragma once

#include "objix/context.h"
#include "objix/semaphore.h"

namespace qv::objix {

inline constexpr std::int32_t lock_seconds = 100;

// One handle's side of the lock between processes: many readers or one writer, and a waiting writer
// keeps new readers out.
class database_lock {
public:
    explicit database_lock(const context& db) : db_(db) {}

    objix_error set_up();

    objix_error lock_for_reading();
    objix_error lock_for_writing(std::int32_t seconds);
    objix_error unlock();

    bool is_writer() const { return held_ == held::write; }

    // The database's owner is going away: nobody may be left waiting.
    void release_all_waiters();

private:
    enum class held { none, read, write };

    objix_error wait_for_open_gate();
    objix_error wait_for_last_reader(std::int32_t& seconds);
    objix_error unlock_reader();
    objix_error unlock_writer();

    const context& db_;
    semaphore exclusive_;  // guards the reader count; a writer keeps it
    semaphore gate_;       // taken by a writer to stop new readers
    semaphore readers_;    // taken while there are readers
    held held_ = held::none;
    bool is_set_up_ = false;
    bool is_unusable_ = false;
};

}  // namespace qv::objix
