// Time-outs, calendar time and the locale.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>

namespace qv::platform {

using std::chrono::milliseconds;

inline constexpr milliseconds forever = milliseconds::max();

// The clock of sleeps and time-outs. It never goes back, is the same in all processes, and runs
// QV_CLOCK_RATE times as fast as the host's.
milliseconds ticks();

// Zero gives up the processor once.
void sleep(milliseconds duration);

// The end of a wait on that clock.
class deadline {
public:
    explicit deadline(milliseconds limit);

    bool passed() const;

    // What is left in the host's time, to hand to its waiting calls; nothing for `forever`.
    std::optional<std::chrono::nanoseconds> host_time_left() const;

    // The same for poll(): -1 for `forever`.
    int poll_timeout() const;

private:
    std::optional<std::chrono::steady_clock::time_point> end_;
};

// Local time.
struct calendar_time {
    int year, month, day;
    int hour, minute, second, millisecond;
};

calendar_time local_now();
calendar_time to_calendar(std::time_t when);

// Nothing for a date or time that does not exist.
std::optional<std::time_t> from_calendar(const calendar_time& when);

// Seconds that local standard time is ahead of GMT.
std::int32_t standard_time_offset();

enum class date_order { month_day_year, day_month_year, year_month_day };

struct locale_formats {
    date_order order;
    char date_separator;
    char time_separator;
    std::int32_t country_code;
};

// From machine.ini; 10/21/1994 14:05 and country 1 where it is silent.
const locale_formats& locale();

}  // namespace qv::platform
