#include "platform/event.h"

#include <climits>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "base/status.h"

namespace qv::platform {
namespace {

// The state is one word. A signal wakes all sleepers and clears their bit, so a sleeper that is
// killed costs one needless wake-up and can never swallow a signal.
constexpr std::uint32_t signalled_bit = 1;
constexpr std::uint32_t sleepers_bit = 2;
constexpr std::uint32_t one_signal = 4;  // the other bits count the signals

std::string segment_name(std::string_view name) {
    return "event " + std::string(name);
}

}  // namespace

os_rc event::open_or_create(std::string_view name, bool signalled) {
    const std::uint32_t initial = signalled ? signalled_bit : 0;
    QV_TRY(shared_.open_or_create(segment_name(name), sizeof(word), bytes_of(initial)));
    return adopt_shared_word();
}

os_rc event::open(std::string_view name) {
    QV_TRY(shared_.open(segment_name(name)));
    return adopt_shared_word();
}

os_rc event::adopt_shared_word() {
    if (shared_.bytes().size() != sizeof(word))
        return OS_ERR_INVALID_HANDLE;
    state_ = reinterpret_cast<word*>(shared_.bytes().data());
    return OS_OK;
}

void event::create_unnamed(bool signalled) {
    unnamed_ = std::make_unique<word>(signalled ? signalled_bit : 0);
    state_ = unnamed_.get();
}

void event::signal() {
    std::uint32_t seen = state_->load(std::memory_order_relaxed);
    while (!state_->compare_exchange_weak(seen,
                                          ((seen + one_signal) & ~sleepers_bit) | signalled_bit)) {
    }
    if (seen & sleepers_bit)
        ::syscall(SYS_futex, state_, FUTEX_WAKE, INT_MAX);
}

void event::reset() {
    state_->fetch_and(~signalled_bit);
}

bool event::take(milliseconds limit) {
    if (state_->fetch_and(~signalled_bit) & signalled_bit)
        return true;
    for (const deadline end(limit);;) {
        const std::uint32_t seen = state_->fetch_and(~signalled_bit);
        if (seen & signalled_bit)
            return true;
        if (!sleep_on(seen, end))
            return false;
    }
}

bool event::await(milliseconds limit) {
    const std::uint32_t first = state_->load();
    if (first & signalled_bit)
        return true;
    for (const deadline end(limit);;) {
        const std::uint32_t seen = state_->load();
        if (seen / one_signal != first / one_signal)
            return true;
        if (!sleep_on(seen, end))
            return false;
    }
}

// Sleeps while the word stays as seen; false when the time had run out already.
bool event::sleep_on(std::uint32_t seen, const deadline& end) {
    const auto left = end.host_time_left();
    if (left && left->count() == 0)
        return false;
    if (!state_->compare_exchange_strong(seen, seen | sleepers_bit))
        return true;

    // A signaller can be killed between its change and its wake-up, so nobody sleeps for long.
    using std::chrono::nanoseconds;
    constexpr nanoseconds longest = milliseconds(999);
    const timespec timeout{0, long(std::min(left.value_or(longest), longest).count())};
    ::syscall(SYS_futex, state_, FUTEX_WAIT, seen | sleepers_bit, &timeout);
    return true;
}

}  // namespace qv::platform
