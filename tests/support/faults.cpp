// Stands between a program and the C library's calls that change files.
#include "support/faults.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <type_traits>
#include <unistd.h>
#include <utility>

namespace qv::test {
namespace {

// The count of a fault that several processes share, as their tally file holds it.
struct shared_count {
    std::atomic<int> counted;
    std::atomic<bool> struck;
    char struck_on[PATH_MAX];  // the host path of the file that the fault struck
    char struck_in[32];        // the program that made the call
    int struck_operation;
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// The descriptors written since they were opened, whose close counts.
constexpr int most_tracked = 4096;

struct fault_state {
    bool armed = false;
    bool written[most_tracked] = {};
    bool struck = false;
    int pauses = 0;
    int counted = 0;
    fault plan;
    shared_count* shared = nullptr;
} state;

// Maps a tally, made new by clear_tally(); null when that fails.
shared_count* map_tally(const std::filesystem::path& tally) {
    const int file = ::open(tally.c_str(), O_RDWR | O_CLOEXEC);
    if (file < 0)
        return nullptr;
    void* mapped =
        ::mmap(nullptr, sizeof(shared_count), PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    ::close(file);
    return mapped == MAP_FAILED ? nullptr : static_cast<shared_count*>(mapped);
}

void arm_with_tally(const fault& plan, std::string_view tally) {
    if (state.shared)
        ::munmap(state.shared, sizeof(shared_count));
    state = {.armed = true,
             .plan = plan,
             .shared = tally.empty() ? nullptr : map_tally(std::filesystem::path(tally))};
}

// A program that was started with a fault. Those that it starts in turn have none, unless it has a
// tally: then they count and strike with it.
__attribute__((constructor)) void arm_from_environment() {
    int kind, at, among, tally_at = 0;
    const char* coded = std::getenv("QV_TEST_FAULT");
    if (coded && std::sscanf(coded, "%d %d %d %n", &kind, &at, &among, &tally_at) == 3) {
        const std::string_view tally = coded + tally_at;
        arm_with_tally({fault_kind(kind), at, operations(among)}, tally);
        if (!tally.empty())
            return;
    }
    ::unsetenv("QV_TEST_FAULT");
}

bool counts(operations kind) {
    return state.armed && state.pauses == 0 && (state.plan.among & kind);
}

bool is_on_machine(std::string_view host_path) {
    const char* machine = std::getenv("QV_MACHINE");
    return machine && host_path.starts_with(machine);
}

void path_of(int fd, char (&path)[PATH_MAX]) {
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = ::readlink(link, path, sizeof path - 1);
    path[std::max<ssize_t>(length, 0)] = 0;
}

void path_of(const char* place, char (&path)[PATH_MAX]) {
    std::snprintf(path, sizeof path, "%s", place);
}

bool is_on_machine(int fd) {
    char target[PATH_MAX];
    path_of(fd, target);
    return is_on_machine(target);
}

// The machine's named objects live in a folder of the host's shared memory, named after the
// machine's folder as the platform names it.
bool is_machine_segment(int fd) {
    const char* machine = std::getenv("QV_MACHINE");
    struct stat status {};
    if (!machine || ::stat(machine, &status) != 0)
        return false;
    char folder[128];
    std::snprintf(folder, sizeof folder, "/dev/shm/quillmarsh-%u-%jx-%jx/", unsigned(status.st_uid),
                  std::uintmax_t{status.st_dev}, std::uintmax_t{status.st_ino});
    char target[PATH_MAX];
    path_of(fd, target);
    return std::string_view(target).starts_with(folder);
}

// Counts the operation; true when the fault strikes it.
template <typename Place>
bool is_struck(operations kind, Place place) {
    if (!counts(kind))
        return false;
    if constexpr (std::is_same_v<Place, int>) {
        if (!(kind == segments ? is_machine_segment(place) : is_on_machine(place)))
            return false;
    } else if (!is_on_machine(place)) {
        return false;
    }
    const int counted = state.shared ? ++state.shared->counted : ++state.counted;
    if (counted != state.plan.at || state.plan.kind == fault_kind::none)
        return false;
    if (state.shared) {
        path_of(place, state.shared->struck_on);
        const int comm = ::open("/proc/self/comm", O_RDONLY | O_CLOEXEC);
        const long length =
            comm < 0 ? 0
                     : ::read(comm, state.shared->struck_in, sizeof state.shared->struck_in - 1);
        state.shared->struck_in[std::max(length, 0L)] = 0;
        if (length > 0 && state.shared->struck_in[length - 1] == '\n')
            state.shared->struck_in[length - 1] = 0;
        if (comm >= 0)
            ::syscall(SYS_close, comm);
        state.shared->struck_operation = kind;
        state.shared->struck = true;
    }
    return state.struck = true;
}

bool has_struck() {
    return state.shared ? state.shared->struck.load() : state.struck;
}

long fail() {
    if (state.plan.kind == fault_kind::kill || state.plan.kind == fault_kind::tear)
        ::raise(SIGKILL);
    errno = state.plan.kind == fault_kind::disk_full ? ENOSPC : EIO;
    return -1;
}

void note_written(int fd) {
    if (fd >= 0 && fd < most_tracked && counts(closes) && is_on_machine(fd))
        state.written[fd] = true;
}

bool was_written(int fd) {
    return fd >= 0 && fd < most_tracked && std::exchange(state.written[fd], false);
}

long write_unless_struck(long call, int fd, const void* data, std::size_t size, off_t offset) {
    note_written(fd);
    const bool was_full = has_struck() && state.plan.kind == fault_kind::disk_full;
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
    arm_with_tally(plan, {});
}

bool disarm() {
    state.armed = false;
    return has_struck();
}

int operations_counted() {
    return state.shared ? state.shared->counted.load() : state.counted;
}

void clear_tally(const std::filesystem::path& tally) {
    const int file = ::open(tally.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0 || ::syscall(SYS_ftruncate, file, off_t{sizeof(shared_count)}) != 0)
        throw std::runtime_error("cannot make the tally");
    ::close(file);
}

tally_reading read_tally(const std::filesystem::path& tally) {
    shared_count* shared = map_tally(tally);
    if (!shared)
        return {};
    const tally_reading reading{shared->counted, shared->struck, shared->struck_on,
                                shared->struck_in, operations(shared->struck_operation)};
    ::munmap(shared, sizeof(shared_count));
    return reading;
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
    note_written(fd);
    return int(is_struck(writes, fd) ? fail() : ::syscall(SYS_ftruncate, fd, size));
}

// A failed close still releases the descriptor, as the host's does after an I/O error.
int close(int fd) {
    const bool struck = was_written(fd) && is_struck(closes, fd);
    const long closed = ::syscall(SYS_close, fd);
    return int(struck ? fail() : closed);
}

// The room of a shared segment, as the platform reserves it; the answer is an error number.
int posix_fallocate(int fd, off_t offset, off_t length) {
    if (is_struck(segments, fd)) {
        fail();
        return errno;
    }
    return ::syscall(SYS_fallocate, fd, 0, offset, length) == 0 ? 0 : errno;
}

int posix_fallocate64(int fd, off_t offset, off_t length) {
    return posix_fallocate(fd, offset, length);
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
