#pragma once

#include <chrono>
#include <string>

#include <quillmarsh/os.h>

#include "platform/event.h"

namespace qv::objix {

// One of a shared database's semaphores: that of the OS layer by the same name, which also tells
// when it was taken over from a holder that had ended.
class semaphore {
public:
    os_rc open(const std::string& database, const char* role) {
        return event_.open_or_create(platform::semaphore_name(database + "." + role), true);
    }

    // 0 taken, or 121. `taken_over` says whether the holder had ended.
    os_rc request(std::int32_t seconds, bool& taken_over) {
        const auto taken = event_.take(limit_of(seconds));
        taken_over = taken == platform::event::taking::taken_over;
        return taken == platform::event::taking::timed_out ? OS_ERR_TIMEOUT : OS_OK;
    }
    os_rc wait(std::int32_t seconds) {
        return event_.await(limit_of(seconds)) ? OS_OK : OS_ERR_TIMEOUT;
    }
    void set() { event_.reset(); }
    void set_for_nobody() { event_.reset_for_nobody(); }
    void clear() { event_.signal(); }

private:
    static platform::milliseconds limit_of(std::int32_t seconds) {
        return seconds < 0 ? platform::forever
                           : platform::milliseconds(std::chrono::seconds(seconds));
    }

    platform::event event_;
};

}  // namespace qv::objix
