#include "platform/clock.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <thread>

#include "base/text.h"
#include "platform/machine.h"

namespace qv::platform {
namespace {

using std::chrono::nanoseconds;
using std::chrono::steady_clock;

int clock_rate() {
    static const int rate =
        std::max(leading_number(text_or_empty(std::getenv("QV_CLOCK_RATE"))).value_or(1), 1);
    return rate;
}

nanoseconds in_host_time(milliseconds duration) {
    constexpr milliseconds longest = std::chrono::years(100);
    return nanoseconds(std::clamp(duration, milliseconds(0), longest)) / clock_rate();
}

locale_formats read_locale() {
    const auto setting = [](std::string_view name, std::string_view otherwise) {
        const std::string value = machine_settings().get("locale", name).value_or("");
        return value.empty() ? std::string(otherwise) : value;
    };
    const std::string order = to_lower(setting("date_order", "mdy"));
    return {order == "mdy"   ? date_order::month_day_year
            : order == "ymd" ? date_order::year_month_day
                             : date_order::day_month_year,
            setting("date_separator", "/").front(), setting("time_separator", ":").front(),
            leading_number(setting("country", "1")).value_or(0)};
}

}  // namespace

milliseconds ticks() {
    using std::chrono::duration_cast;
    const auto now =
        duration_cast<std::chrono::microseconds>(steady_clock::now().time_since_epoch());
    return duration_cast<milliseconds>(now * clock_rate());
}

void sleep(milliseconds duration) {
    if (duration <= milliseconds(0))
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(in_host_time(duration));
}

deadline::deadline(milliseconds limit) {
    if (limit != forever)
        end_ = steady_clock::now() + in_host_time(limit);
}

bool deadline::passed() const {
    return end_ && steady_clock::now() >= *end_;
}

std::optional<nanoseconds> deadline::host_time_left() const {
    if (!end_)
        return std::nullopt;
    return std::max<nanoseconds>(*end_ - steady_clock::now(), nanoseconds(0));
}

int deadline::poll_timeout() const {
    const auto left = host_time_left();
    if (!left)
        return -1;
    return int(std::min<std::int64_t>(std::chrono::ceil<milliseconds>(*left).count(), INT_MAX));
}

calendar_time local_now() {
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    calendar_time result = to_calendar(now.tv_sec);
    result.millisecond = int(now.tv_nsec / 1'000'000);
    return result;
}

calendar_time to_calendar(std::time_t when) {
    std::tm t{};
    ::localtime_r(&when, &t);
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, 0};
}

std::optional<std::time_t> from_calendar(const calendar_time& when) {
    using namespace std::chrono;
    if (!(year(when.year) / when.month / when.day).ok() || when.hour > 23 || when.minute > 59 ||
        when.second > 59)
        return std::nullopt;
    std::tm t{when.second, when.minute, when.hour, when.day, when.month - 1, when.year - 1900};
    t.tm_isdst = -1;
    return std::mktime(&t);
}

std::int32_t standard_time_offset() {
    ::tzset();
    return std::int32_t(-::timezone);
}

const locale_formats& locale() {
    static const locale_formats formats = read_locale();
    return formats;
}

}  // namespace qv::platform
