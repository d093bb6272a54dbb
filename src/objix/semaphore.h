#pragma once

#include <string>

#include <quillmarsh/os.h>

namespace qv::objix {

// One of a shared database's semaphores.
class semaphore {
public:
    semaphore() = default;
    semaphore(const semaphore&) = delete;
    semaphore& operator=(const semaphore&) = delete;
    ~semaphore() {
        if (handle_ != OS_NO_HANDLE)
            OS_close_semaphore(handle_);
    }

    os_rc open(const std::string& database, const char* role) {
        return OS_open_semaphore((database + "." + role).c_str(), &handle_);
    }

    os_rc request(std::int32_t seconds) { return OS_request_semaphore(handle_, seconds); }
    os_rc wait(std::int32_t seconds) { return OS_wait_semaphore(handle_, seconds); }
    os_rc set() { return OS_set_semaphore(handle_); }
    os_rc clear() { return OS_clear_semaphore(handle_); }

private:
    os_handle handle_ = OS_NO_HANDLE;
};

}  // namespace qv::objix
