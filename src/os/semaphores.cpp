// A semaphore is an event: free when signalled. One whose holder has ended is taken over by the
// next waiter; the callers keep what it guards such that a half-done change does no harm.
#include <quillmarsh/os.h>

#include "base/status.h"
#include "os/handles.h"

using namespace qv;
using platform::event;

namespace {

platform::milliseconds limit_of(int32_t seconds) {
    return seconds < 0 ? platform::forever : platform::milliseconds(std::chrono::seconds(seconds));
}

}  // namespace

os_rc OS_open_semaphore(const char* name, os_handle* handle) {
    *handle = OS_NO_HANDLE;
    event semaphore;
    if (!name)
        semaphore.create_unnamed(true);
    else if (std::string_view(name).size() > OS_MAX_SEMAPHORE_NAME)
        return OS_ERR_PATH_TOO_LONG;
    else
        QV_TRY(semaphore.open_or_create(platform::semaphore_name(name), true));
    return os::add_handle(std::move(semaphore), *handle);
}

os_rc OS_close_semaphore(os_handle handle) {
    return os::close_handle<event>(handle);
}

os_rc OS_set_semaphore(os_handle handle) {
    return os::with<event>(handle, [](event& semaphore) {
        semaphore.reset();
        return OS_OK;
    });
}

os_rc OS_clear_semaphore(os_handle handle) {
    return os::with<event>(handle, [](event& semaphore) {
        semaphore.signal();
        return OS_OK;
    });
}

os_rc OS_request_semaphore(os_handle handle, int32_t seconds) {
    event* const semaphore = os::behind<event>(handle);
    if (!semaphore)
        return OS_FAILED;
    return semaphore->take(limit_of(seconds)) != event::taking::timed_out ? OS_OK : OS_ERR_TIMEOUT;
}

os_rc OS_wait_semaphore(os_handle handle, int32_t seconds) {
    event* const semaphore = os::behind<event>(handle);
    if (!semaphore)
        return OS_FAILED;
    return semaphore->await(limit_of(seconds)) ? OS_OK : OS_ERR_TIMEOUT;
}
