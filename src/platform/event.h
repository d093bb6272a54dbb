// Auto-reset events, which also serve as binary semaphores. A named one lives like a segment.
#pragma once

#include <atomic>
#include <memory>
#include <string_view>

#include "platform/clock.h"
#include "platform/segment.h"

namespace qv::platform {

// Without a waiter, no call but opening and closing enters the host's kernel.
class event {
public:
    // `signalled` is the state of a new event.
    os_rc open_or_create(std::string_view name, bool signalled);
    void create_unnamed(bool signalled);

    // OS_ERR_FILE_NOT_FOUND when no process holds the name.
    os_rc open(std::string_view name);

    void signal();
    void reset();

    // Waits for the signal and resets it; false when the time ran out.
    bool take(milliseconds limit);

    // Waits for the signal and leaves it. A signal counts even if another process took it at once.
    bool await(milliseconds limit);

private:
    using word = std::atomic<std::uint32_t>;

    os_rc adopt_shared_word();
    bool sleep_on(std::uint32_t seen, const deadline& end);

    segment shared_;
    std::unique_ptr<word> unnamed_;
    word* state_ = nullptr;
};

}  // namespace qv::platform
