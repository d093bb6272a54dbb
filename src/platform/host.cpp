/*
 * Translates between the host's calls and the platform's own types. Failures leave as numbers made
 * from errno, folders are locked through a descriptor whose lifetime is the lock's, and paths are
 * handled as plain strings.
 */
#include "platform/host.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qv::platform {

// Reads errno, so call it straight after the failed call, before another can overwrite it.
os_rc last_host_error() {
    switch (errno) {
    case ENOENT: return OS_ERR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP: return OS_ERR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return OS_ERR_TOO_MANY_FILES;
    case EACCES:
    case EPERM:
    case EISDIR: return OS_ERR_ACCESS_DENIED;
    case EBADF: return OS_ERR_INVALID_HANDLE;
    case ENOMEM:
    case EAGAIN: return OS_ERR_NO_MEMORY;
    case EXDEV: return OS_ERR_OTHER_DRIVE;
    case EROFS: return OS_ERR_WRITE_PROTECTED;
    case ENXIO:
    case ENODEV: return OS_ERR_NOT_READY;
    case EBUSY:
    case ETXTBSY: return OS_ERR_SHARING_VIOLATION;
    case EEXIST: return OS_ERR_ALREADY_EXISTS;
    case EINVAL:
    case ESRCH: return OS_ERR_INVALID_PARAMETER;
    case EPIPE: return OS_ERR_BROKEN_PIPE;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return OS_ERR_DISK_FULL;
    case ENOTEMPTY: return OS_ERR_DIRECTORY_NOT_EMPTY;
    case ENAMETOOLONG: return OS_ERR_PATH_TOO_LONG;
    case ENOEXEC: return OS_ERR_NOT_A_PROGRAM;
    case ENOTTY: return OS_ERR_INVALID_FUNCTION;
    case EIO: return OS_ERR_DEVICE_IO;
    default: return OS_ERR_GENERAL_FAILURE;
    }
}

// Clears fd_ first, so a second close, or the destructor after it, does nothing and returns OS_OK.
// EINTR counts as success because Linux has already released the number by then; a retry could
// close a descriptor that another thread has just opened.
os_rc descriptor::close() {
    const int fd = std::exchange(fd_, -1);
    return fd < 0 || ::close(fd) == 0 || errno == EINTR ? OS_OK : last_host_error();
}

bool lock_whole(const descriptor& file, int operation) {
    return TEMP_FAILURE_RETRY(::flock(file.get(), operation)) == 0;
}

descriptor lock_folder(const std::string& folder) {
    descriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (opened)
        lock_whole(opened, LOCK_EX);
    return opened;
}

// Keeps the slash: "/a/b" gives "/a/", and a path without one gives "".
std::string host_parent(const std::string& path) {
    return path.substr(0, path.rfind('/') + 1);
}

std::string host_real_path(const std::string& path) {
    char real[PATH_MAX];
    return ::realpath(path.c_str(), real) ? real : "";
}

}  // namespace qv::platform
