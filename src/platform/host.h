// What the platform's own files share to talk to the host. Nothing above the platform uses it,
// except stand-ins that play a part of the operating system.
#pragma once

#include <string>
#include <utility>

#include <quillmarsh/os_error.h>

namespace qv::platform {

// The platform's number for the host's errno.
os_rc last_host_error();

// Owns a host file descriptor.
class descriptor {
public:
    descriptor() = default;
    explicit descriptor(int fd) : fd_(fd) {}
    descriptor(descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    descriptor& operator=(descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~descriptor() { close(); }

    explicit operator bool() const { return fd_ >= 0; }
    int get() const { return fd_; }
    os_rc close();

private:
    int fd_ = -1;
};

// flock(), carried on through signals; false when it failed or would have to wait.
bool lock_whole(const descriptor& file, int operation);

// Opens a host folder and locks it against all other lockers until the result is closed.
descriptor lock_folder(const std::string& folder);

// The folder that holds a host path.
std::string host_parent(const std::string& path);

// The host path without links or dots; empty when it does not exist.
std::string host_real_path(const std::string& path);

}  // namespace qv::platform
