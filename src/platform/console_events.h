// Console control events, which the host delivers as signals.
#pragma once

#include <quillmarsh/os_error.h>

namespace qv::platform {

enum class console_event {
    ctrl_c,      // SIGINT
    ctrl_break,  // SIGQUIT
    close,       // SIGHUP to a process that has a terminal
    log_off,     // SIGHUP to one that has none
    shut_down,   // SIGTERM
};

// True when the event is dealt with and the process goes on.
using console_event_handler = bool (*)(console_event);

// Handlers run on a thread of their own, the newest first. When none deals with an event, the
// process runs its at_process_end actions and ends.
os_rc add_console_event_handler(console_event_handler handler);

void ignore_ctrl_c(bool ignore);

}  // namespace qv::platform
