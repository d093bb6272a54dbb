#include "platform/event.h"

#include <bit>
#include <climits>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "base/status.h"

namespace qv::platform {
namespace {

// The word's low half is the state, on which sleepers wait; the high half names the holder. A
// signal wakes all sleepers and clears their bit, so a sleeper that is killed costs one needless
// wake-up and can never swallow a signal.
constexpr std::uint64_t signalled_bit = 1;
constexpr std::uint64_t sleepers_bit = 2;
constexpr std::uint64_t one_signal = 4;  // the other bits of the low half count the signals
constexpr std::uint64_t state_mask = 0xffff'ffff;
constexpr int holder_shift = 32;

std::uint64_t with_holder(std::uint64_t state, holder who) {
    return (state & state_mask) | std::uint64_t(who) << holder_shift;
}

holder holder_in(std::uint64_t word) {
    return holder(word >> holder_shift);
}

std::uint64_t signalled_from(std::uint64_t seen) {
    return ((seen + one_signal) & state_mask & ~sleepers_bit) | signalled_bit;
}

// The sleepers wait on the low half, which a little-endian word has first.
std::uint32_t* futex_of(std::atomic<std::uint64_t>* word) {
    static_assert(std::endian::native == std::endian::little);
    return reinterpret_cast<std::uint32_t*>(word);
}

void wake_all(std::atomic<std::uint64_t>* word) {
    ::syscall(SYS_futex, futex_of(word), FUTEX_WAKE, INT_MAX);
}

// How often a waiter looks whether the holder still lives.
constexpr std::chrono::milliseconds holder_check_interval(250);

std::string segment_name(std::string_view name) {
    return "event " + std::string(name);
}

}  // namespace

os_rc event::open_or_create(std::string_view name, bool signalled) {
    const std::uint64_t initial = signalled ? signalled_bit : 0;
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
    std::uint64_t seen = state_->load(std::memory_order_relaxed);
    while (!state_->compare_exchange_weak(seen, signalled_from(seen))) {
    }
    if (seen & sleepers_bit)
        wake_all(state_);
}

void event::reset() {
    std::uint64_t seen = state_->load(std::memory_order_relaxed);
    while (!state_->compare_exchange_weak(seen, with_holder(seen & ~signalled_bit, own_holder()))) {
    }
}

void event::reset_for_nobody() {
    std::uint64_t seen = state_->load(std::memory_order_relaxed);
    while (!state_->compare_exchange_weak(seen, with_holder(seen & ~signalled_bit, nobody))) {
    }
}

event::taking event::take(milliseconds limit) {
    const holder own = own_holder();
    std::uint64_t seen = state_->load(std::memory_order_relaxed);
    while (seen & signalled_bit)
        if (state_->compare_exchange_weak(seen, with_holder(seen & ~signalled_bit, own)))
            return taking::taken;

    const deadline end(limit);
    auto next_check = std::chrono::steady_clock::now() + holder_check_interval;
    for (;;) {
        // The time has run out, or a while has passed: a holder that is gone gives way.
        const bool in_time = sleep_on(seen, end);
        if (!in_time || std::chrono::steady_clock::now() >= next_check) {
            seen = state_->load();
            if (!(seen & signalled_bit) && take_over(seen, true))
                return taking::taken_over;
            next_check = std::chrono::steady_clock::now() + holder_check_interval;
        }
        seen = state_->load(std::memory_order_relaxed);
        while (seen & signalled_bit)
            if (state_->compare_exchange_weak(seen, with_holder(seen & ~signalled_bit, own)))
                return taking::taken;
        if (!in_time)
            return taking::timed_out;
    }
}

bool event::await(milliseconds limit) {
    const std::uint64_t first = state_->load();
    if (first & signalled_bit)
        return true;
    const deadline end(limit);
    auto next_check = std::chrono::steady_clock::now() + holder_check_interval;
    for (;;) {
        const std::uint64_t seen = state_->load();
        if ((seen & state_mask) / one_signal != (first & state_mask) / one_signal)
            return true;
        const bool in_time = sleep_on(seen, end);
        if (!in_time || std::chrono::steady_clock::now() >= next_check) {
            if (take_over(state_->load(), false))
                return true;
            next_check = std::chrono::steady_clock::now() + holder_check_interval;
        }
        if (!in_time)
            return (state_->load() & state_mask) / one_signal != (first & state_mask) / one_signal;
    }
}

// When the word, as seen, is taken by a holder that is gone: keeps it for this process, or
// releases it on the holder's behalf. Only one waiter can win.
bool event::take_over(std::uint64_t seen, bool keep) {
    const holder gone = holder_in(seen);
    if ((seen & signalled_bit) || gone == nobody || gone == own_holder() || !is_gone(gone))
        return false;
    const std::uint64_t next = keep ? with_holder(seen, own_holder()) : signalled_from(seen);
    if (!state_->compare_exchange_strong(seen, next))
        return false;
    if (!keep && (seen & sleepers_bit))
        wake_all(state_);
    return true;
}

// Sleeps while the word stays as seen; false when the time had run out already.
bool event::sleep_on(std::uint64_t seen, const deadline& end) {
    const auto left = end.host_time_left();
    if (left && left->count() == 0)
        return false;
    if (!state_->compare_exchange_strong(seen, seen | sleepers_bit))
        return true;

    // A signaller can be killed between its change and its wake-up, so nobody sleeps for long.
    using std::chrono::nanoseconds;
    constexpr nanoseconds longest = milliseconds(999);
    const timespec timeout{0, long(std::min(left.value_or(longest), longest).count())};
    ::syscall(SYS_futex, futex_of(state_), FUTEX_WAIT, std::uint32_t(seen | sleepers_bit),
              &timeout);
    return true;
}

}  // namespace qv::platform
