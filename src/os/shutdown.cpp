#include <atomic>
#include <system_error>
#include <thread>

#include <quillmarsh/os.h>

#include "base/status.h"
#include "base/text.h"
#include "platform/console_events.h"
#include "platform/event.h"
#include "platform/output.h"

using namespace qv;
using platform::console_event;

namespace {

struct shutdown_state {
    std::atomic<os_shutdown_fn> on_shutdown;
    std::atomic<os_shutdown_fn> on_signal;
    std::atomic_flag ending;
    bool watching;
} state;

std::string event_name(os_pid pid) {
    return format("RY_SHUTDOWN%u", pid);
}

// The signal and a console event may come together; the second leaves the ending to the first.
void end_through(os_shutdown_fn callback) {
    if (state.ending.test_and_set())
        return;
    callback();
    OS_exit(0);
}

void watch(platform::event signal) {
    signal.take(platform::forever);
    signal = {};
    end_through(state.on_shutdown);
}

os_rc start_watching() {
    // The event is there before the caller goes on, so no signal sent from then on is missed.
    platform::event signal;
    if (signal.open_or_create(event_name(OS_get_my_pid()), false) != OS_OK)
        return OS_OK;
    try {
        std::thread(watch, std::move(signal)).detach();
    } catch (const std::system_error&) {
        platform::write_output(format("\aCreateThread failed %d\n", OS_ERR_NO_MEMORY));
        return OS_ERR_NO_MEMORY;
    }
    state.watching = true;
    return OS_OK;
}

}  // namespace

os_rc OS_set_shutdown_signal_handler(os_shutdown_fn callback) {
    if (!callback)
        return OS_OK;
    state.on_shutdown = callback;
    if (!state.watching)
        QV_TRY(start_watching());
    platform::ignore_ctrl_c(false);
    return platform::add_console_event_handler([](console_event event) {
        if (event != console_event::log_off)
            end_through(state.on_shutdown);
        return true;
    });
}

os_rc OS_send_shutdown_signal(os_pid pid) {
    if (pid == 0)
        return OS_FAILED;
    platform::event signal;
    QV_TRY(signal.open(event_name(pid)));
    signal.signal();
    return OS_OK;
}

os_rc OS_set_signal_handler(os_shutdown_fn callback) {
    if (!callback)
        return OS_OK;
    state.on_signal = callback;
    return platform::add_console_event_handler([](console_event) {
        end_through(state.on_signal);
        return true;
    });
}

os_rc OS_ignore_interrupts() {
    platform::ignore_ctrl_c(true);
    return OS_OK;
}
