// Auto-reset events, which also serve as binary semaphores. A named one lives like a segment.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/holder.h"
#include "platform/segment.h"

namespace qv::platform {

// The platform's name for the semaphore that callers of the OS layer know by `name`.
inline std::string semaphore_name(std::string_view name) {
    return std::string("sem_qv_").append(name);
}

// Without a waiter, no call but opening and closing enters the host's kernel.
//
// A semaphore taken by a process that then ends without releasing it is not held for ever: a
// waiter that finds its holder gone takes it over within about a second, and learns of it.
class event {
public:
    // `signalled` is the state of a new event.
    os_rc open_or_create(std::string_view name, bool signalled);
    void create_unnamed(bool signalled);

    // OS_ERR_FILE_NOT_FOUND when no process holds the name.
    os_rc open(std::string_view name);

    // Releases it; nobody holds it afterwards.
    void signal();

    // Takes it without waiting, as this process's.
    void reset();

    // Resets it for no process in particular: nobody takes it over, whoever ends.
    void reset_for_nobody();

    enum class taking { taken, taken_over, timed_out };

    // Waits for the signal and resets it, as this process's. taken_over: from a holder that is
    // gone, which may have left half done whatever the semaphore guards.
    taking take(milliseconds limit);

    // Waits for the signal and leaves it. A signal counts even if another process took it at once,
    // and a holder that is gone counts as one.
    bool await(milliseconds limit);

private:
    using word = std::atomic<std::uint64_t>;

    os_rc adopt_shared_word();
    bool sleep_on(std::uint64_t seen, const deadline& end);
    bool take_over(std::uint64_t seen, bool keep);

    segment shared_;
    std::unique_ptr<word> unnamed_;
    word* state_ = nullptr;
};

}  // namespace qv::platform
