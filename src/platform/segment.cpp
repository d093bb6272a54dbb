// A segment is a file in the host's shared memory, on which every holder keeps a shared lock. A
// file that nobody locks has lost its last holder and counts as missing, whoever comes across it.
// Names are created, opened and removed only under one lock for the whole machine.
#include "platform/segment.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/status.h"
#include "base/text.h"
#include "platform/machine.h"
#include "platform/names.h"

namespace qv::platform {
namespace {

struct held_segment {
    std::size_t size;
    std::string host_path;
    descriptor hold;
};

struct held_segments {
    std::mutex mutex;
    std::map<const void*, held_segment> by_base;
    const std::string folder = named_object_folder(machine_folder());
};

held_segments& held() {
    static auto& all = *new held_segments;
    return all;
}

// Any folder of the machine serves as the lock, but its top one is that of lock_machine().
descriptor lock_names() {
    return lock_folder(machine_folder() + "/drives");
}

// `/` becomes `%`, and escapes keep names apart. The leading `_` rules out "." and "..".
std::string host_path_of(std::string_view name) {
    std::string path = held().folder + "/_";
    for (const char c : name)
        path += c == '/' ? "%" : c == '%' ? "\\%" : c == '\\' ? "\\\\" : std::string(1, c);
    return path;
}

// Opens the file if some process holds it, and removes it if none does.
descriptor open_if_held(const std::string& host_path) {
    descriptor opened(::open(host_path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    if (opened && lock_whole(opened, LOCK_EX | LOCK_NB)) {
        ::unlink(host_path.c_str());
        opened.close();
        errno = ENOENT;
    }
    return opened;
}

void remove_abandoned() {
    std::vector<std::string> names;
    names_in(held().folder, names);
    for (const std::string& name : names)
        open_if_held(held().folder + '/' + name);
    ::rmdir(held().folder.c_str());
}

// Anyone can create the folder's name first; only a folder that is the owner's alone will do.
os_rc enter_folder(bool create) {
    const char* const folder = held().folder.c_str();
    struct stat status;
    if (create && ::mkdir(folder, 0700) != 0 && errno != EEXIST)
        return last_host_error();
    if (::lstat(folder, &status) != 0)
        return last_host_error();
    const bool is_private =
        S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && !(status.st_mode & 077);
    return is_private ? OS_OK : OS_ERR_ACCESS_DENIED;
}

// Also clears away what killed processes left, so that the last process to end leaves nothing.
void let_go_at_exit() {
    const descriptor lock = lock_names();
    const std::scoped_lock guard(held().mutex);
    for (const auto& [base, segment] : held().by_base)
        lock_whole(segment.hold, LOCK_UN);
    if (enter_folder(false) == OS_OK)
        remove_abandoned();
}

os_rc create_file(const std::string& host_path, std::size_t size, descriptor& created) {
    created = descriptor(::open(host_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!created)
        return last_host_error();
    // Reserved now, so that a full host refuses the segment instead of faulting a later access.
    if (::posix_fallocate(created.get(), 0, off_t(size)) == 0)
        return OS_OK;
    ::unlink(host_path.c_str());
    return size == 0 ? OS_ERR_INVALID_PARAMETER : OS_ERR_NO_MEMORY;
}

}  // namespace

struct segment::request {
    bool may_open;
    bool may_create;
    std::size_t size;
    byte_view initial;
};

os_rc segment::create(std::string_view name, std::size_t size) {
    return attach(name, {false, true, size});
}

os_rc segment::open(std::string_view name) {
    return attach(name, {true, false});
}

os_rc segment::open_or_create(std::string_view name, std::size_t size, byte_view initial) {
    return attach(name, {true, true, size, initial});
}

os_rc segment::attach(std::string_view name, const request& wanted) {
    close();
    [[maybe_unused]] static const int registered = std::atexit(let_go_at_exit);

    const std::string host_path = host_path_of(name);
    const descriptor lock = lock_names();
    if (!lock)
        return OS_ERR_PATH_NOT_FOUND;
    QV_TRY(enter_folder(wanted.may_create));

    descriptor hold = open_if_held(host_path);
    const bool is_new = !hold;
    if (is_new && (errno != ENOENT || !wanted.may_create))
        return last_host_error();
    if (!is_new && !wanted.may_open)
        return OS_ERR_ALREADY_EXISTS;
    if (is_new)
        QV_TRY(create_file(host_path, wanted.size, hold));

    struct stat status;
    if (!lock_whole(hold, LOCK_SH) || ::fstat(hold.get(), &status) != 0)
        return last_host_error();
    const std::size_t size = status.st_size;
    void* const base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, hold.get(), 0);
    if (base == MAP_FAILED)
        return last_host_error();
    if (is_new)
        copy_bytes(base, wanted.initial);

    bytes_ = writable_bytes_at(base, size);
    const std::scoped_lock guard(held().mutex);
    held().by_base[base] = {size, host_path, std::move(hold)};
    return OS_OK;
}

void segment::close() {
    if (bytes_.empty())
        return;
    const descriptor lock = lock_names();
    const std::scoped_lock guard(held().mutex);
    const auto entry = held().by_base.extract(bytes_.data());
    ::munmap(bytes_.data(), bytes_.size());
    bytes_ = {};
    lock_whole(entry.mapped().hold, LOCK_UN);
    if (!open_if_held(entry.mapped().host_path))
        ::rmdir(held().folder.c_str());
}

std::size_t mapped_size(const void* base) {
    const std::scoped_lock guard(held().mutex);
    const auto found = held().by_base.find(base);
    return found != held().by_base.end() ? found->second.size : 0;
}

std::string named_object_folder(const std::string& machine) {
    struct stat status {};
    ::stat(machine.c_str(), &status);
    return format("/dev/shm/quillmarsh-%u-%jx-%jx", unsigned(status.st_uid),
                  std::uintmax_t{status.st_dev}, std::uintmax_t{status.st_ino});
}

}  // namespace qv::platform
