/*
 * Replaces, writes and copies files so that the target's name leads either to the old content or
 * to the whole new one. A replacement goes from begin through writes to content() to commit or
 * discard: begin opens content without a name, or a draft beside the target, and commit puts it in
 * the target's place. With on_disk the content is flushed before it gets the name, and the folder
 * afterwards. Device paths are written directly instead.
 */
#include "platform/replace.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/status.h"
#include "base/text.h"
#include "platform/machine.h"
#include "platform/names.h"
#include "platform/path.h"
#include "platform/sharing.h"

namespace qv::platform {
namespace {

os_rc flush_on_host(const std::string& host_path) {
    // fsync also takes a descriptor opened for reading, and a folder's, which is what makes a new
    // or renamed name durable.
    const descriptor opened(::open(host_path.c_str(), O_RDONLY | O_CLOEXEC));
    return opened && ::fsync(opened.get()) == 0 ? OS_OK : last_host_error();
}

os_rc flush_name(const std::string& host_path, durability level) {
    return level == durability::on_disk ? flush_on_host(host_parent(host_path)) : OS_OK;
}

constexpr const char* draft_form = "~%x-%x.new";

// The process that named a draft, unless the name has another form.
std::optional<pid_t> drafted_by(const std::string& name) {
    unsigned pid = 0, number = 0;
    // sscanf ignores what follows the numbers, so the name is built again and compared:
    // "~1a-0.new" gives process 26, while "~1a-0.txt" is refused.
    if (std::sscanf(name.c_str(), "~%x-%x", &pid, &number) != 2 ||
        name != format(draft_form, pid, number))
        return std::nullopt;
    return pid_t(pid);
}

// A process killed between naming its draft and renaming it leaves a whole copy behind, which the
// next draft in that folder removes. A process that still runs keeps its own.
void remove_abandoned_drafts(const std::string& host_folder) {
    std::vector<std::string> names;
    names_in(host_folder, names);
    // Signal 0 sends nothing and only tests. ESRCH means that the process is gone; EPERM would
    // mean one that runs under another user.
    for (const std::string& name : names)
        if (const auto pid = drafted_by(name); pid && ::kill(*pid, 0) != 0 && errno == ESRCH)
            ::unlink((host_folder + name).c_str());
}

std::string draft_beside(const std::string& host_target) {
    static std::atomic<unsigned> drafts;
    // In the target's own folder, since rename cannot cross file systems. The counter keeps this
    // process's drafts apart.
    const std::string folder = host_parent(host_target);
    remove_abandoned_drafts(folder);
    return folder + format(draft_form, unsigned(::getpid()), drafts++);
}

bool is_same_file(const file& opened, std::string_view path) {
    host_location location;
    struct stat one, other;
    return locate(path, location) == OS_OK && ::stat(location.path.c_str(), &other) == 0 &&
           ::fstat(opened.host_descriptor(), &one) == 0 && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}

}  // namespace

os_rc replace_file(std::string_view from, std::string_view to, durability level) {
    host_location source, target;
    QV_TRY(locate(from, source));
    if (level == durability::on_disk)
        QV_TRY(flush_on_host(source.path));
    QV_TRY(locate_to_create(to, target));
    if (::rename(source.path.c_str(), target.path.c_str()) != 0)
        return last_host_error();
    // The name exists now, so others need not wait for the flush.
    target.creation_lock.close();
    return flush_name(target.path, level);
}

os_rc flush_directory_of(std::string_view path) {
    host_location location;
    QV_TRY(locate(path, location));
    return flush_name(location.path, durability::on_disk);
}

os_rc replacement::begin(std::string_view target, bool owner_only) {
    if (device_path(target)) {
        discard();
        direct_ = true;
        return content_.open(target, {.access = rights::write});
    }
    host_location location;
    QV_TRY(locate(target, location));
    return begin_on_host(location.path, owner_only);
}

os_rc replacement::begin_on_host(const std::string& host_target, bool owner_only) {
    discard();
    direct_ = false;
    target_ = host_target;

    struct stat old;
    const bool has_old = ::stat(target_.c_str(), &old) == 0;
    if (has_old) {
        // A rename asks for rights on the folder and not on the file, so a read-only target is
        // refused here.
        if (!S_ISREG(old.st_mode) || !(old.st_mode & S_IWUSR))
            return OS_ERR_ACCESS_DENIED;
        target_ = host_real_path(target_);  // a link stays a link
        QV_TRY(check_not_denied(target_, rights::write));
    }

    // Content without a name leaves nothing behind when the process is killed.
    const mode_t permissions = owner_only ? 0600 : 0666;
    constexpr int flags = O_RDWR | O_CLOEXEC;
    descriptor opened(::open(host_parent(target_).c_str(), flags | O_TMPFILE, permissions));
    if (!opened && errno == EOPNOTSUPP) {
        draft_ = draft_beside(target_);
        opened = descriptor(::open(draft_.c_str(), flags | O_CREAT | O_TRUNC, permissions));
    }
    // A new file gets 0666 less the umask; a replaced one passes its permissions on, unless
    // owner_only keeps 0600.
    if (!opened || (has_old && !owner_only && ::fchmod(opened.get(), old.st_mode & 07777) != 0))
        return last_host_error();
    content_ = file(std::move(opened), rights::read_write);
    return OS_OK;
}

// Straight to the target's name when that is free; otherwise to a draft's, for the rename.
os_rc replacement::give_name() {
    const std::string unnamed = format("/proc/self/fd/%d", content_.host_descriptor());
    for (std::string name = target_;; name = draft_beside(target_)) {
        // linkat gives the open file a name but does not overwrite an existing one. If the target
        // exists it fails with EEXIST, and the loop goes on with drafts' names until one is free.
        // draft_ is then set, which tells commit that a rename is still due.
        if (::linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            draft_ = name == target_ ? "" : name;
            return OS_OK;
        }
        if (errno != EEXIST)
            return last_host_error();
    }
}

os_rc replacement::commit(durability level) {
    if (!content_.is_open())
        return OS_ERR_INVALID_HANDLE;
    if (direct_)
        return content_.close();

    if (level == durability::on_disk)
        QV_TRY(content_.flush());
    if (draft_.empty())
        QV_TRY(give_name());
    QV_TRY(content_.close());
    if (!draft_.empty() && ::rename(draft_.c_str(), target_.c_str()) != 0)
        return last_host_error();
    // The draft is now the target, so a later discard() must not delete it. After a failed rename,
    // draft_ is still there for discard() to remove.
    draft_.clear();
    return flush_name(target_, level);
}

os_rc replacement::discard() {
    // Unnamed content disappears when it is closed. A second call, or one after a successful
    // commit, has no draft to delete and returns OS_OK.
    content_.close();
    const std::string draft = std::exchange(draft_, {});
    return draft.empty() || ::unlink(draft.c_str()) == 0 ? OS_OK : last_host_error();
}

os_rc write_whole_file(std::string_view path, std::string_view content, durability level) {
    replacement next;
    QV_TRY(next.begin(path));
    QV_TRY(next.content().write(text_bytes(content)));
    return next.commit(level);
}

os_rc copy_file(std::string_view from, std::string_view to, durability level,
                copy_step* failed_step) {
    copy_step untold;
    copy_step& step = failed_step ? *failed_step : untold;

    step = copy_step::open_source;
    file source;
    std::time_t last_write;
    QV_TRY(source.open(from, {}));
    QV_TRY(source.last_write(last_write));

    step = copy_step::open_target;
    if (is_same_file(source, to))
        return OS_ERR_SHARING_VIOLATION;
    // A copy of a file that only its owner may read, such as a database, is as closed.
    struct stat source_status;
    // Mode 0600 counts as the owner's alone, 0640 does not.
    const bool owner_only = ::fstat(source.host_descriptor(), &source_status) == 0 &&
                            (source_status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
    replacement target;
    QV_TRY(target.begin(to, owner_only));

    // In a lambda, a failing step ends only the transfer, so discard() below runs after each
    // outcome. The time is set after the content, as writing changes it.
    const os_rc rc = [&] {
        QV_TRY(copy_rest(source, target.content()));
        QV_TRY(target.content().set_last_write(last_write));
        return target.commit(level);
    }();
    step = target.discard() == OS_OK ? copy_step::transfer : copy_step::remove_partial_copy;
    return rc;
}

os_rc copy_rest(file& source, file& target) {
    // The copy goes from where both files stand, at most 128 KiB a round, until a read brings
    // nothing.
    constexpr std::size_t buffer_size = 128 * 1024;
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(buffer_size);
    for (;;) {
        std::size_t done;
        QV_TRY(source.read({buffer.get(), buffer_size}, done));
        if (done == 0)
            return OS_OK;
        QV_TRY(target.write({buffer.get(), done}));
    }
}

}  // namespace qv::platform
