/*
 * Implements open files with DOS-like sharing on top of host descriptors, plus deleting, moving
 * and reading files by name. An open claims its sharing before it changes any content, and the
 * object takes over the descriptor only once every check has passed. Reads and writes at the
 * position go through the offset versions, which check the rights asked for at opening. Devices
 * share the same calls but ignore offsets and skip syncing and time stamps. Delete and move hold a
 * guard on a regular file while its name changes.
 */
#include "platform/file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/status.h"
#include "platform/machine.h"
#include "platform/path.h"
#include "platform/replace.h"
#include "platform/sharing.h"

namespace qv::platform {
namespace {

// True when any bit is shared, so callers ask about one right at a time.
bool includes(rights all, rights part) {
    return (static_cast<unsigned>(all) & static_cast<unsigned>(part)) != 0;
}

int host_flags(const open_mode& mode) {
    // Writers read too, as far as the host knows: the sharing marks are read locks.
    int flags = O_CLOEXEC | O_NOCTTY | (includes(mode.access, rights::write) ? O_RDWR : O_RDONLY);
    // creation::always adds no O_TRUNC: the file may be emptied only after its sharing is claimed.
    if (mode.create != creation::never)
        flags |= O_CREAT;
    if (mode.create == creation::only_new)
        flags |= O_EXCL;
    if (mode.write_through)
        flags |= O_DSYNC;
    return flags;
}

os_rc locate_existing(std::string_view path, host_location& location, struct stat& status) {
    QV_TRY(locate(path, location));
    return ::lstat(location.path.c_str(), &status) == 0 ? OS_OK : last_host_error();
}

}  // namespace

os_rc file::open(std::string_view path, const open_mode& mode) {
    if (const auto device = device_path(path))
        return open_device(*device, mode.access);

    host_location location;
    QV_TRY(mode.create == creation::never ? locate(path, location)
                                          : locate_to_create(path, location));
    // The location, with any creation lock in it, lives until this call returns.
    return open_on_host(location.path, mode);
}

os_rc file::open_device(const std::string& host_path, rights access) {
    const int flags = access == rights::read    ? O_RDONLY
                      : access == rights::write ? O_WRONLY
                                                : O_RDWR;
    descriptor opened(::open(host_path.c_str(), flags | O_APPEND | O_CLOEXEC | O_NOCTTY));
    if (!opened)
        return last_host_error();
    *this = file(std::move(opened), access);
    is_device_ = true;
    return OS_OK;
}

os_rc file::open_on_host(const std::string& host_path, const open_mode& mode) {
    close();
    descriptor opened;
    struct stat status;
    // An opener may find its file replaced or deleted by the time it is let in.
    for (bool is_current = false; !is_current;) {
        // Lets go of the outdated file before the next try, so two are never held at once.
        opened.close();
        opened =
            descriptor(::open(host_path.c_str(), host_flags(mode), mode.owner_only ? 0600 : 0666));
        if (!opened)
            return errno == EEXIST ? OS_ERR_FILE_EXISTS : last_host_error();
        if (::fstat(opened.get(), &status) != 0)
            return last_host_error();
        // The host opens a directory for reading without complaint, so it is refused here.
        if (S_ISDIR(status.st_mode))
            return OS_ERR_ACCESS_DENIED;
        if (!S_ISREG(status.st_mode))
            return open_device(host_path, mode.access);
        // The host lets a privileged user write regardless of this bit, so it is tested here too.
        if (includes(mode.access, rights::write) && !(status.st_mode & S_IWUSR))
            return OS_ERR_ACCESS_DENIED;
        QV_TRY(claim_sharing(opened, mode.access, mode.share));

        struct stat named;
        // If the name now leads to another inode, or to nothing, the claim is on a file that
        // others no longer find, and the loop starts over.
        is_current = ::stat(host_path.c_str(), &named) == 0 && named.st_ino == status.st_ino;
    }

    // An opener that is refused has returned by now, so it cannot empty a file in use.
    if (mode.create == creation::always && ::ftruncate(opened.get(), 0) != 0)
        return last_host_error();
    if (mode.random_access)
        ::posix_fadvise(opened.get(), 0, 0, POSIX_FADV_RANDOM);
    *this = file(std::move(opened), mode.access);
    return OS_OK;
}

// The host cannot decide this: a file opened for writing alone has a descriptor that can read as
// well.
os_rc file::permits(rights needed) const {
    if (!fd_)
        return OS_ERR_INVALID_HANDLE;
    return includes(access_, needed) ? OS_OK : OS_ERR_ACCESS_DENIED;
}

os_rc file::read(byte_span buffer, std::size_t& done) {
    const os_rc rc = read_at(position_, buffer, done);
    position_ += done;
    return rc;
}

os_rc file::write(byte_view bytes, std::size_t* done) {
    std::size_t written = 0;
    const os_rc rc = write_at(position_, bytes, &written);
    // Counts what was written even on failure: if 100 of 300 bytes fit, the position moves by 100.
    position_ += written;
    if (done)
        *done = written;
    return rc;
}

os_rc file::read_at(std::uint64_t offset, byte_span buffer, std::size_t& done) const {
    done = 0;
    QV_TRY(permits(rights::read));
    const ssize_t count =
        TEMP_FAILURE_RETRY(is_device_ ? ::read(fd_.get(), buffer.data(), buffer.size())
                                      : ::pread(fd_.get(), buffer.data(), buffer.size(), offset));
    if (count < 0)
        return last_host_error();
    done = count;
    return OS_OK;
}

os_rc file_view::map(const file& source, std::size_t length) {
    unmap();
    if (!source.is_open() || source.is_device())
        return OS_ERR_INVALID_HANDLE;
    // A length of zero is refused by mmap, so an empty bytes_ can stand for "not mapped".
    void* const base = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, source.host_descriptor(), 0);
    if (base == MAP_FAILED)
        return last_host_error();
    bytes_ = {static_cast<const std::uint8_t*>(base), length};
    return OS_OK;
}

void file_view::unmap() {
    if (!bytes_.empty())
        ::munmap(const_cast<std::uint8_t*>(bytes_.data()), bytes_.size());
    bytes_ = {};
}

os_rc file::read_exactly_at(std::uint64_t offset, byte_span buffer) const {
    std::size_t done;
    QV_TRY(read_at(offset, buffer, done));
    // On a short read the buffer still holds the bytes that were there.
    return done == buffer.size() ? OS_OK : OS_ERR_END_OF_FILE;
}

os_rc file::write_at(std::uint64_t offset, byte_view bytes, std::size_t* done) {
    std::size_t uncounted;
    std::size_t& written = done ? *done : uncounted;
    written = 0;
    QV_TRY(permits(rights::write));
    // The host may accept only part of the bytes, so the rest is offered again from the new
    // offset. A count of zero ends the loop, which would otherwise spin.
    while (written < bytes.size()) {
        const byte_view rest = bytes.subspan(written);
        const ssize_t count = TEMP_FAILURE_RETRY(
            is_device_ ? ::write(fd_.get(), rest.data(), rest.size())
                       : ::pwrite(fd_.get(), rest.data(), rest.size(), offset + written));
        if (count <= 0)
            return count < 0 ? last_host_error() : OS_ERR_DISK_FULL;
        written += count;
    }
    return OS_OK;
}

os_rc file::size(std::uint64_t& bytes) const {
    struct stat status;
    if (::fstat(fd_.get(), &status) != 0)
        return last_host_error();
    bytes = status.st_size;
    return OS_OK;
}

os_rc file::resize(std::uint64_t bytes) {
    QV_TRY(permits(rights::write));
    return ::ftruncate(fd_.get(), bytes) == 0 ? OS_OK : last_host_error();
}

os_rc file::flush() {
    QV_TRY(permits(rights::write));
    return is_device_ || ::fdatasync(fd_.get()) == 0 ? OS_OK : last_host_error();
}

os_rc file::last_write(std::time_t& when) const {
    struct stat status;
    if (::fstat(fd_.get(), &status) != 0)
        return last_host_error();
    when = status.st_mtime;
    return OS_OK;
}

os_rc file::set_last_write(std::time_t when) {
    QV_TRY(permits(rights::write));
    // The access time stays as it is; only the write time is set, to a whole second.
    const timespec times[] = {{0, UTIME_OMIT}, {when, 0}};
    return is_device_ || ::futimens(fd_.get(), times) == 0 ? OS_OK : last_host_error();
}

void allow_open_files(unsigned count) {
    rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= count)
        return;
    // Raises the soft limit no further than the hard one: with limits of 1024 and 4096, a count of
    // 8192 gives 4096. A limit that is already high enough is never lowered.
    limit.rlim_cur = std::min<rlim_t>(count, limit.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

os_rc delete_file(std::string_view path) {
    host_location location;
    struct stat status;
    descriptor guard;
    QV_TRY(locate_existing(path, location, status));
    // unlink asks only for rights on the parent directory, so a read-only file has to be refused
    // here.
    if (S_ISDIR(status.st_mode) || !(status.st_mode & S_IWUSR))
        return OS_ERR_ACCESS_DENIED;
    QV_TRY(hold_unopened(location.path, guard));
    return ::unlink(location.path.c_str()) == 0 ? OS_OK : last_host_error();
}

os_rc move_file(std::string_view from, std::string_view to) {
    host_location source, target;
    struct stat status;
    descriptor guard;
    QV_TRY(locate_existing(from, source, status));
    QV_TRY(locate_to_create(to, target));
    // The lookup ignores case, so renaming "a.txt" to "A.txt" finds the source itself. The target
    // is then rebuilt with the spelling the caller gave; otherwise the rename would change
    // nothing.
    if (target.path == source.path) {
        // Only the case changes, if anything.
        std::string full;
        QV_TRY(full_path(to, full));
        target.path = host_parent(source.path) + std::string(name_part(full));
    } else if (target.exists) {
        // rename would silently replace an existing file.
        return OS_ERR_ALREADY_EXISTS;
    }
    if (S_ISREG(status.st_mode))
        QV_TRY(hold_unopened(source.path, guard));
    if (::rename(source.path.c_str(), target.path.c_str()) == 0)
        return OS_OK;
    // EXDEV means the two names are on different file systems. A file is then copied, but a
    // directory is not moved that way.
    if (errno != EXDEV || S_ISDIR(status.st_mode))
        return last_host_error();

    // copy_file works from the two names afresh, so the holds on them are released first.
    guard.close();
    target.creation_lock.close();
    // The copy must be on the disk before the source goes, so a crash between the two steps leaves
    // at least one whole file.
    QV_TRY(copy_file(from, to, durability::on_disk));
    return ::unlink(source.path.c_str()) == 0 ? OS_OK : last_host_error();
}

os_rc read_whole_file(std::string_view path, std::string& content) {
    file source;
    QV_TRY(source.open(path, {}));
    return read_rest(source, content);
}

os_rc read_rest(file& source, std::string& content) {
    content.clear();
    for (;;) {
        char buffer[16384];
        std::size_t done;
        QV_TRY(source.read(writable_bytes_of(buffer), done));
        // Only an empty read means the end, so a device that delivers small pieces is read on. A
        // file of 40000 bytes takes four reads: 16384, 16384, 7232 and 0. After an error, content
        // keeps what had arrived.
        if (done == 0)
            return OS_OK;
        content.append(buffer, done);
    }
}

}  // namespace qv::platform
