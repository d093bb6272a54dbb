#include "platform/holder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <pthread.h>
#include <string_view>
#include <unistd.h>

namespace qv::platform {
namespace {

constexpr int pid_bits = 22;
constexpr holder pid_mask = (holder(1) << pid_bits) - 1;

struct process_status {
    char state;
    unsigned long long start_time;
};

// Of /proc/PID/stat: the state and the start time in clock ticks. Nothing when there is no such
// process.
std::optional<process_status> status_of(std::uint32_t pid) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%u/stat", unsigned(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char text[1024];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0)
        return std::nullopt;
    text[got] = '\0';

    // The program's name may hold anything, but it ends at the last ')'.
    const char* const name_end = std::strrchr(text, ')');
    if (!name_end)
        return std::nullopt;
    process_status found{};
    const char* field = name_end + 2;  // the state, the third field
    found.state = *field;
    for (int number = 3; number < 22 && field; ++number) {
        field = std::strchr(field, ' ');
        if (field)
            ++field;
    }
    if (!field)
        return std::nullopt;
    found.start_time = std::strtoull(field, nullptr, 10);
    return found;
}

holder holder_of(std::uint32_t pid, unsigned long long start_time) {
    return (pid & pid_mask) | holder(start_time << pid_bits);
}

holder find_own() {
    const std::uint32_t pid = std::uint32_t(::getpid());
    const auto status = status_of(pid);
    return holder_of(pid, status ? status->start_time : 0);
}

// Known without a call to the host, and found again in a forked child.
holder& own_slot() {
    static holder own = [] {
        ::pthread_atfork(nullptr, nullptr, [] { own_slot() = find_own(); });
        return find_own();
    }();
    return own;
}

}  // namespace

holder own_holder() {
    return own_slot();
}

bool is_gone(holder who) {
    if (who == nobody)
        return false;
    const auto status = status_of(who & pid_mask);
    return !status || status->state == 'Z' || status->state == 'X' ||
           holder_of(who & pid_mask, status->start_time) != who;
}

}  // namespace qv::platform
