/*
 * Converts between the clock, file times, text and the date and time structs of os.h. Text follows
 * the platform's locale both ways: its order of day, month and year, and its separators when
 * writing. The OS_ functions are thin covers over the helpers in the unnamed namespace. Reading
 * text reports no error, as parts that are missing become 0.
 */
#include <array>

#include <quillmarsh/os.h>

#include "base/status.h"
#include "base/text.h"
#include "os/calendar.h"
#include "platform/directory.h"
#include "platform/file.h"

using namespace qv;
using platform::date_order;

namespace {

constexpr std::string_view decimal_digits = "0123456789";

std::string date_text(const os_date& date) {
    const char mark = platform::locale().date_separator;
    // The remainders keep each number within its field, so the text has 10 characters whatever the
    // struct holds. With '/' as the mark, 5 March 2024 becomes 03/05/2024 in the first order.
    const int year = os::year_of(date) % 10000, month = date.month % 100, day = date.day % 100;
    switch (platform::locale().order) {
    case date_order::month_day_year:
        return format("%2.2d%c%2.2d%c%4.4d", month, mark, day, mark, year);
    case date_order::year_month_day:
        return format("%4.4d%c%2.2d%c%2.2d", year, mark, month, mark, day);
    default: return format("%2.2d%c%2.2d%c%4.4d", day, mark, month, mark, year);
    }
}

std::string time_text(const os_time& time) {
    return format("%2.2d%c%2.2d", time.hour % 100, platform::locale().time_separator,
                  time.minute % 100);
}

int give(char* buffer, const std::string& text) {
    // No size comes with the buffer, so the caller must have room for the whole text.
    copy_out(buffer, text);
    return int(text.size());
}

os_date read_date(std::string_view text) {
    std::array<int, 3> numbers{};
    for (int& number : numbers) {
        number = leading_number(text).value_or(0);
        text = trim_left(text, decimal_digits);
        // One character of any kind passes as the separator, and an empty text has none to remove.
        // "5.3.2024" yields 5, 3 and 2024, which the default order takes as 5 March. A year of 24
        // stays the year 24, with no century added.
        text.remove_prefix(text.empty() ? 0 : 1);
    }
    const auto [first, second, third] = numbers;
    switch (platform::locale().order) {
    case date_order::month_day_year: return os::date_of(third, first, second);
    case date_order::year_month_day: return os::date_of(first, second, third);
    default: return os::date_of(third, second, first);
    }
}

os_time read_time(std::string_view text) {
    const auto hour = leading_number(text);
    if (!hour)
        return {};
    // The check above comes first because substr would throw if there were no digit to find.
    // Minutes count only after the locale's own separator: where that is ':', "9:30" gives 9 and
    // 30, but "9.30" gives 9 and 0.
    text = trim_left(text.substr(text.find_first_of(decimal_digits)), decimal_digits);
    const bool has_minute = text.starts_with(platform::locale().time_separator);
    return {std::uint8_t(*hour),
            std::uint8_t(has_minute ? leading_number(text.substr(1)).value_or(0) : 0)};
}

os_exact_datetime exact_now() {
    // The clock is read once, so that date and time belong together even around midnight.
    const platform::calendar_time now = platform::local_now();
    const os_datetime coarse = os::datetime_of(now);
    return {coarse.date,
            {coarse.time.hour, coarse.time.minute, std::uint8_t(now.second),
             std::uint8_t(now.millisecond / 10)}};
}

}  // namespace

void OS_get_date(os_date* date) {
    *date = exact_now().date;
}

void OS_get_time(os_time* time) {
    *time = os::datetime_of(platform::local_now()).time;
}

void OS_get_exact_time(os_exact_time* time) {
    *time = exact_now().time;
}

void OS_get_datetime(os_datetime* now) {
    *now = os::datetime_of(platform::local_now());
}

void OS_get_exact_datetime(os_exact_datetime* now) {
    *now = exact_now();
}

void OS_sleep(uint32_t seconds) {
    platform::sleep(std::chrono::seconds(seconds));
}

int OS_date_to_str(const os_date* date, char* text) {
    return give(text, date_text(*date));
}

int OS_time_to_str(const os_time* time, char* text) {
    return give(text, time_text(*time));
}

int OS_datetime_to_str(const os_datetime* when, char* text) {
    copy_out(text, date_text(when->date) + ' ' + time_text(when->time));
    // The result is 0 here, not the length that the two functions above return.
    return 0;
}

void OS_str_to_date(const char* text, os_date* date) {
    *date = read_date(text);
}

void OS_str_to_time(const char* text, os_time* time) {
    *time = read_time(text);
}

void OS_str_to_datetime(const char* text, os_datetime* when) {
    const std::string_view whole = text;
    // The split goes by width, not by the blank, so a shorter date would take characters of the
    // time with it. Text that ends within the date leaves an empty rest, which reads as 0:00.
    const std::string_view date = whole.substr(0, OS_DATE_TEXT_SIZE - 1);
    *when = {read_date(date), read_time(whole.substr(date.size()))};
}

os_rc OS_get_filedate(const char* path, os_datetime* when) {
    std::vector<platform::entry> found;
    // Taking the front below relies on success meaning at least one entry; of several, the first
    // counts.
    QV_TRY(platform::find_entries(path, found));
    *when = os::datetime_of(platform::to_calendar(found.front().last_write));
    return OS_OK;
}

os_rc OS_set_filedate(const char* path, const os_datetime* when) {
    platform::file opened;
    QV_TRY(opened.open(path, {.access = platform::rights::write, .share = platform::rights::read}));
    const auto moment =
        platform::from_calendar({os::year_of(when->date), when->date.month, when->date.day,
                                 when->time.hour, when->time.minute});
    // A date or time that the platform cannot convert leaves the file's time unchanged.
    return moment ? opened.set_last_write(*moment) : OS_ERR_INVALID_PARAMETER;
}

int32_t OS_get_gmt_diff() {
    // Asked for once, at the first call, and kept while the process runs.
    static const int32_t offset = platform::standard_time_offset();
    return offset;
}

int32_t OS_get_countrycode() {
    return platform::locale().country_code;
}
