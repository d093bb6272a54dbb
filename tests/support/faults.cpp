// Stands between a program and the C library's calls that change files.
#include "support/faults.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/syscall.h>
#include <unistd.h>

namespace qv::test {
namespace {

struct fault_state {
    bool armed = false;
    bool struck = false;
    int pauses = 0;
    int counted = 0;
    fault plan;
} state;

// A program that was started with a fault; those that it starts in turn have none.
__attribute__((constructor)) void arm_from_environment() {
    int kind, at, among;
    const char* coded = std::getenv("QV_TEST_FAULT");
    if (coded && std::sscanf(coded, "%d %d %d", &kind, &at, &among) == 3)
        arm({fault_kind(kind), at, operations(among)});
    ::unsetenv("QV_TEST_FAULT");
}

bool counts(operations kind) {
    return state.armed && state.pauses == 0 && (state.plan.among & kind);
}

bool is_on_machine(std::string_view host_path) {
    const char* machine = std::getenv("QV_MACHINE");
    return machine && host_path.starts_with(machine);
}

bool is_on_machine(int fd) {
    char link[32], target[PATH_MAX] = {};
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    return ::readlink(link, target, sizeof target - 1) > 0 && is_on_machine(target);
}

// Counts the operation; true when the fault strikes it.
template <typename Place>
bool is_struck(operations kind, Place place) {
    if (!counts(kind) || !is_on_machine(place))
        return false;
    if (++state.counted != state.plan.at || state.plan.kind == fault_kind::none)
        return false;
    return state.struck = true;
}

long fail() {
    if (state.plan.kind == fault_kind::kill || state.plan.kind == fault_kind::tear)
        ::raise(SIGKILL);
    errno = state.plan.kind == fault_kind::disk_full ? ENOSPC : EIO;
    return -1;
}

long write_unless_struck(long call, int fd, const void* data, std::size_t size, off_t offset) {
    const bool was_full = state.struck && state.plan.kind == fault_kind::disk_full;
    if (was_full && counts(writes) && is_on_machine(fd))
        return fail();
    if (!is_struck(writes, fd))
        return ::syscall(call, fd, data, size, offset);

    if (state.plan.kind == fault_kind::disk_full && size > 1)
        return ::syscall(call, fd, data, size / 2, offset);
    if (state.plan.kind == fault_kind::tear)
        ::syscall(call, fd, data, size / 2, offset);
    return fail();
}

}  // namespace

void arm(const fault& plan) {
    state = {.armed = true, .plan = plan};
}

bool disarm() {
    state.armed = false;
    return state.struck;
}

int operations_counted() {
    return state.counted;
}

fault_pause::fault_pause() {
    ++state.pauses;
}

fault_pause::~fault_pause() {
    --state.pauses;
}

}  // namespace qv::test

using namespace qv::test;

extern "C" {

ssize_t write(int fd, const void* data, size_t size) {
    return write_unless_struck(SYS_write, fd, data, size, 0);
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    return write_unless_struck(SYS_pwrite64, fd, data, size, offset);
}

int ftruncate(int fd, off_t size) noexcept {
    return int(is_struck(writes, fd) ? fail() : ::syscall(SYS_ftruncate, fd, size));
}

int fsync(int fd) {
    return int(is_struck(flushes, fd) ? fail() : ::syscall(SYS_fsync, fd));
}

int fdatasync(int fd) {
    return int(is_struck(flushes, fd) ? fail() : ::syscall(SYS_fdatasync, fd));
}

int rename(const char* from, const char* to) noexcept {
    return int(is_struck(renames, to) ? fail()
                                      : ::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0));
}

// Giving a file its first name counts as a rename, unless the name is taken.
int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) noexcept {
    if (counts(renames) && ::access(to, F_OK) != 0 && is_struck(renames, to))
        return int(fail());
    return int(::syscall(SYS_linkat, from_folder, from, to_folder, to, flags));
}
}
