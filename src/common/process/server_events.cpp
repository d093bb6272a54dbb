// The named events by which the server processes wake each other. A free semaphore is a signal.
#include <optional>

#include <quillmarsh/commo.h>

namespace {

constexpr const char* event_names[SERVER_EVENT_COUNT] = {
    "sgw0",    "sgw1",     "sgw2",     "sgw3",     "sgw4",    "sgw5",     "sgw6",
    "sgw7",    "sgw8",     "sgw9",     "smta",     "srts",    "sdistrib", "sdirrepl",
    "sbbrepl", "salarmer", "sshutdwn", "sfreetxt", "susestg",
};

std::optional<os_handle> events[SERVER_EVENT_COUNT];

bool in_range(server_event_index index) {
    return index >= 0 && index < SERVER_EVENT_COUNT;
}

bool is_open(server_event_index index) {
    return in_range(index) && events[index];
}

}  // namespace

int server_event_open_all() {
    int result = OS_OK;
    for (server_event_index index = 0; index < SERVER_EVENT_COUNT; ++index) {
        if (is_open(index))
            continue;
        if (server_event_open(index) == OS_OK)
            OS_set_semaphore(*events[index]);
        else
            result = OS_FAILED;
    }
    return result;
}

int server_event_open(server_event_index index) {
    if (is_open(index))
        return OS_OK;
    os_handle handle = OS_NO_HANDLE;
    if (!in_range(index) || OS_open_semaphore(event_names[index], &handle) != OS_OK)
        return OS_FAILED;
    events[index] = handle;
    return OS_OK;
}

int server_event_set(server_event_index index) {
    return is_open(index) && OS_clear_semaphore(*events[index]) == OS_OK ? OS_OK : OS_FAILED;
}

int server_event_wait(server_event_index index, int32_t seconds) {
    if (!is_open(index))
        return OS_FAILED;
    const os_rc waited = OS_wait_semaphore(*events[index], seconds);
    if (waited == OS_ERR_TIMEOUT)
        return SERVER_EVENT_TIMEOUT;
    OS_set_semaphore(*events[index]);
    return waited == OS_OK ? OS_OK : OS_FAILED;
}

int server_event_close(server_event_index index) {
    if (!is_open(index))
        return OS_FAILED;
    server_event_set(index);
    if (OS_close_semaphore(*events[index]) != OS_OK)
        return OS_FAILED;
    events[index].reset();
    return OS_OK;
}
