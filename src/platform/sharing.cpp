#include "platform/sharing.h"

#include <bit>
#include <fcntl.h>
#include <sys/file.h>

#include "base/scope_exit.h"

namespace qv::platform {
namespace {

// A set of marks; mark n is a lock on byte first_mark + n.
using marks = unsigned;

constexpr off_t first_mark = off_t{1} << 62;

constexpr marks doing(rights what) {
    return static_cast<marks>(what);
}

constexpr marks denying(rights what) {
    return doing(what) << 2;
}

constexpr rights all_but(rights what) {
    return static_cast<rights>(doing(what) ^ doing(rights::read_write));
}

// Applies a lock command to each run of neighbouring marks while `good` holds for the outcome.
template <typename Predicate>
bool each_run(const descriptor& opened, marks set, int command, short type, Predicate good) {
    while (set) {
        const int first = std::countr_zero(set);
        const int count = std::countr_one(set >> first);
        struct flock range = {type, SEEK_SET, first_mark + first, count};
        if (!good(::fcntl(opened.get(), command, &range) == 0, range))
            return false;
        set = set >> (first + count) << (first + count);
    }
    return true;
}

os_rc check_unmarked(const descriptor& opened, marks set) {
    const auto is_free = [](bool asked, const struct flock& range) {
        return !asked || range.l_type == F_UNLCK;
    };
    return each_run(opened, set, F_OFD_GETLK, F_WRLCK, is_free) ? OS_OK : OS_ERR_SHARING_VIOLATION;
}

descriptor open_to_look(const std::string& host_path) {
    return descriptor(::open(host_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
}

}  // namespace

os_rc claim_sharing(const descriptor& opened, rights access, rights share) {
    lock_whole(opened, LOCK_EX);
    const scope_exit unlock([&] { lock_whole(opened, LOCK_UN); });

    if (const os_rc rc = check_unmarked(opened, denying(access) | doing(all_but(share))))
        return rc;
    const auto is_set = [](bool done, const struct flock&) { return done; };
    const marks own = doing(access) | denying(all_but(share));
    return each_run(opened, own, F_OFD_SETLK, F_RDLCK, is_set) ? OS_OK : last_host_error();
}

os_rc check_not_denied(const std::string& host_path, rights access) {
    return check_unmarked(open_to_look(host_path), denying(access));
}

os_rc hold_unopened(const std::string& host_path, descriptor& guard) {
    guard = open_to_look(host_path);
    lock_whole(guard, LOCK_EX);
    return check_unmarked(guard, doing(rights::read_write));
}

}  // namespace qv::platform
