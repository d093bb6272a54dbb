#include "platform/holder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <string_view>
#include <unistd.h>

namespace qv::platform {
namespace {

constexpr int pid_bits = 22;
constexpr holder pid_mask = (holder(1) << pid_bits) - 1;

enum class lookup { living, none, unknown };

struct process_status {
    lookup found = lookup::unknown;
    char state = 0;
    unsigned long long start_time = 0;
};

bool is_missing(int error) {
    return error == ENOENT || error == ESRCH;
}

// Of /proc/PID/stat: the state and the start time in clock ticks. `unknown` when the host will not
// say, which never counts as gone.
process_status status_of(std::uint32_t pid) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%u/stat", unsigned(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {is_missing(errno) ? lookup::none : lookup::unknown};
    char text[1024];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    const int read_error = errno;
    ::close(fd);
    if (got <= 0)
        return {got < 0 && is_missing(read_error) ? lookup::none : lookup::unknown};
    text[got] = '\0';

    // The program's name may hold anything, but it ends at the last ')'.
    const char* field = std::strrchr(text, ')');
    if (!field || field[1] != ' ')
        return {};
    process_status found{lookup::living, field[2]};
    for (int number = 3; number <= 22 && field; ++number) {
        field = std::strchr(field + 1, ' ');
    }
    if (!field)
        return {};
    found.start_time = std::strtoull(field + 1, nullptr, 10);
    return found;
}

holder holder_of(std::uint32_t pid, unsigned long long start_time) {
    return (pid & pid_mask) | holder(start_time << pid_bits);
}

struct own_process {
    holder word = nobody;
    bool can_tell = false;  // without its own status this process takes nothing over
};

own_process find_own() {
    const std::uint32_t pid = std::uint32_t(::getpid());
    const process_status status = status_of(pid);
    return {holder_of(pid, status.start_time), status.found == lookup::living};
}

// Known without a call to the host, and found again in a forked child.
own_process& own() {
    static own_process found = [] {
        ::pthread_atfork(nullptr, nullptr, [] { own() = find_own(); });
        return find_own();
    }();
    return found;
}

}  // namespace

holder own_holder() {
    return own().word;
}

bool is_gone(holder who) {
    if (who == nobody || !own().can_tell)
        return false;
    const process_status status = status_of(who & pid_mask);
    switch (status.found) {
    case lookup::none: return true;
    case lookup::unknown: return false;
    case lookup::living: break;
    }
    return status.state == 'Z' || status.state == 'X' ||
           holder_of(who & pid_mask, status.start_time) != who;
}

}  // namespace qv::platform
