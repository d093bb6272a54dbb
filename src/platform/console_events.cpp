#include "platform/console_events.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <unistd.h>
#include <vector>

#include "base/status.h"
#include "platform/host.h"
#include "platform/process.h"

namespace qv::platform {
namespace {

// The signal handler only passes the signal's number through a pipe to the handlers' thread.
struct event_state {
    std::mutex mutex;
    std::vector<console_event_handler> handlers;
    int pipe[2] = {-1, -1};
    bool has_terminal = false;
};

event_state& state() {
    static auto& all = *new event_state;
    return all;
}

void pass_on(int number) {
    const int saved = errno;
    const char byte = char(number);
    [[maybe_unused]] const ssize_t written = ::write(state().pipe[1], &byte, 1);
    errno = saved;
}

void route(int number, void (*disposition)(int)) {
    struct sigaction action {};
    action.sa_handler = disposition;
    action.sa_flags = SA_RESTART;
    ::sigaction(number, &action, nullptr);
}

bool is_ignored(int number) {
    struct sigaction action;
    return ::sigaction(number, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

console_event event_of(int number) {
    switch (number) {
    case SIGINT: return console_event::ctrl_c;
    case SIGQUIT: return console_event::ctrl_break;
    case SIGHUP: return state().has_terminal ? console_event::close : console_event::log_off;
    default: return console_event::shut_down;
    }
}

bool is_dealt_with(console_event event) {
    std::unique_lock lock(state().mutex);
    const std::vector<console_event_handler> handlers = state().handlers;
    lock.unlock();
    return std::any_of(handlers.rbegin(), handlers.rend(),
                       [event](console_event_handler handler) { return handler(event); });
}

void* serve_events(void*) {
    for (char number; TEMP_FAILURE_RETRY(::read(state().pipe[0], &number, 1)) == 1;) {
        if (is_dealt_with(event_of(number)))
            continue;
        run_process_end_actions();
        route(number, SIG_DFL);
        ::raise(number);
    }
    return nullptr;
}

os_rc start_serving() {
    if (::pipe2(state().pipe, O_CLOEXEC) != 0)
        return last_host_error();
    state().has_terminal = bool(descriptor(::open("/dev/tty", O_RDONLY | O_CLOEXEC)));
    pthread_t thread;
    if ((errno = ::pthread_create(&thread, nullptr, serve_events, nullptr)) != 0)
        return last_host_error();
    ::pthread_detach(thread);
    for (const int number : {SIGINT, SIGQUIT, SIGHUP, SIGTERM})
        if (!is_ignored(number))
            route(number, pass_on);
    return OS_OK;
}

}  // namespace

os_rc add_console_event_handler(console_event_handler handler) {
    const std::scoped_lock lock(state().mutex);
    if (state().handlers.empty())
        QV_TRY(start_serving());
    state().handlers.push_back(handler);
    return OS_OK;
}

void ignore_ctrl_c(bool ignore) {
    const std::scoped_lock lock(state().mutex);
    route(SIGINT, ignore ? SIG_IGN : state().handlers.empty() ? SIG_DFL : pass_on);
}

}  // namespace qv::platform
