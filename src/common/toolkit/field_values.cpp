#include <algorithm>
#include <cstring>

#include <quillmarsh/os.h>

#include "base/status.h"
#include "base/text.h"
#include "common/toolkit/forms.h"

namespace qv::common {
namespace {

constexpr std::size_t longest_pattern = 19;
constexpr int widest_number = 11;

struct value_patterns {
    std::string date = "dd.mm.yy";
    std::string time = "hh:ii";
    int century_base = 1900;
};
value_patterns patterns;

// The letters of a pattern's runs in their order; empty when a letter comes back after its run.
std::string run_letters(std::string_view pattern, std::string_view letters) {
    std::string order;
    char previous = 0;
    for (const char c : pattern) {
        const char letter = to_lower(c);
        if (letters.find(letter) != std::string_view::npos && letter != previous) {
            if (order.find(letter) != std::string::npos)
                return {};
            order += letter;
        }
        previous = letter;
    }
    return order;
}

// Splits "12 . 5.94" into its numbers at exactly one separator each, blanks allowed around it.
int numbers_of(std::string_view text, std::string_view separators, std::vector<int>& numbers) {
    std::size_t at = 0;
    const auto skip_blanks = [&] {
        while (at < text.size() && text[at] == ' ')
            ++at;
    };
    for (;;) {
        skip_blanks();
        if (at == text.size() || !is_digit(text[at]))
            return conversion_mismatch;
        std::int64_t number = 0;
        for (; at < text.size() && is_digit(text[at]); ++at)
            if ((number = number * 10 + (text[at] - '0')) > INT32_MAX)
                return conversion_too_wide;
        numbers.push_back(int(number));
        skip_blanks();
        if (at == text.size())
            return conversion_done;
        if (separators.find(text[at]) == std::string_view::npos)
            return conversion_mismatch;
        ++at;
    }
}

bool leap(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int days_in(int month, int year) {
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap(year) ? 29 : days[month - 1];
}

// Each run of a letter becomes its number with as many digits, zero-padded and cut from the left.
std::string shown_by_pattern(std::string_view pattern, std::string_view letters,
                             std::span<const int> values, int width) {
    std::string text;
    for (std::size_t at = 0; at < pattern.size();) {
        const std::size_t letter = letters.find(to_lower(pattern[at]));
        if (letter == std::string_view::npos) {
            text += pattern[at++];
            continue;
        }
        std::size_t run = 1;
        while (at + run < pattern.size() && to_lower(pattern[at + run]) == letters[letter])
            ++run;
        std::string digits = std::to_string(std::max(values[letter], 0));
        if (digits.size() < run)
            digits.insert(0, run - digits.size(), '0');
        text += digits.substr(digits.size() - run);
        at += run;
    }
    text.resize(std::size_t(std::max(width, 0)), ' ');
    return text;
}

std::size_t value_size(const form_field& field) {
    switch (field.type) {
    case integer_field:
    case long_field: return 4;
    case date_field: return sizeof(date_value);
    case time_field: return sizeof(time_value);
    case radio_field:
    case check_field:
    case choice_field: return 1;
    default:
        return std::size_t(std::max(field.width, 0)) +
               (field.flags & field_flag::nul_ended ? 1 : 0);
    }
}

// The field's bytes, or nothing when they would lie outside the record.
template <typename Byte>
std::span<Byte> value_bytes(const form_field& field, std::span<Byte> record) {
    const std::size_t size = value_size(field);
    if (field.offset < 0 || std::size_t(field.offset) + size > record.size())
        return {};
    return record.subspan(std::size_t(field.offset), size);
}

std::string aligned(std::string_view text, std::size_t width, bool trimmed, bool right) {
    std::string_view kept = trimmed ? trim_left(text, " ") : text;
    if (right)
        kept = trim_right(kept, " ");
    kept = kept.substr(0, width);
    const std::size_t room = width - kept.size();
    const std::size_t before = trimmed && right ? room / 2 : right ? room : 0;
    return std::string(before, ' ') + std::string(kept) + std::string(room - before, ' ');
}

int shown_width_of(const form_field& field) {
    if (field.shown_width > 0)
        return field.shown_width;
    switch (field.type) {
    case integer_field:
    case long_field: return widest_number;
    case date_field: return int(patterns.date.size());
    case time_field: return int(patterns.time.size());
    default: return std::max(field.width, 1);
    }
}

}  // namespace

void form_set_patterns(std::string_view date_pattern, std::string_view time_pattern,
                       int century_base) {
    patterns.date = date_pattern.substr(0, longest_pattern);
    patterns.time = time_pattern.substr(0, longest_pattern);
    patterns.century_base = century_base;
}

date_value form_today() {
    os_date today{};
    OS_get_date(&today);
    return {.day = today.day, .month = today.month, .year = today.century * 100 + today.year};
}

time_value form_now() {
    os_time now{};
    OS_get_time(&now);
    return {now.hour, now.minute};
}

int text_to_date(std::string_view text, date_value& date) {
    const std::string order = run_letters(patterns.date, "dmy");
    if (order.empty())
        return conversion_bad_pattern;
    if (trim(text, " ").empty()) {
        date = {};
        return conversion_done;
    }
    std::vector<int> numbers;
    QV_TRY(numbers_of(text, ",-./\\", numbers));
    if (numbers.size() != order.size())
        return conversion_mismatch;
    int day = 0, month = 0, year = 0;
    for (std::size_t part = 0; part < order.size(); ++part)
        (order[part] == 'd' ? day : order[part] == 'm' ? month : year) = numbers[part];
    if (year < 100)
        year += patterns.century_base;
    if (month < 1 || month > 12)
        return conversion_bad_month;
    if (day < 1 || day > days_in(month, year))
        return conversion_no_such_day;
    date = {.day = std::uint8_t(day), .month = std::uint8_t(month), .year = year};
    return conversion_done;
}

int text_to_time(std::string_view text, time_value& time) {
    const std::string order = run_letters(patterns.time, "hi");
    if (order.empty())
        return conversion_bad_pattern;
    if (trim(text, " ").empty()) {
        time = {};
        return conversion_done;
    }
    std::vector<int> numbers;
    QV_TRY(numbers_of(text, ".:;", numbers));
    int hour = 0, minute = 0;
    if (numbers.size() == 1) {
        hour = numbers[0];
    } else if (numbers.size() == order.size()) {
        for (std::size_t part = 0; part < order.size(); ++part)
            (order[part] == 'h' ? hour : minute) = numbers[part];
    } else {
        return conversion_mismatch;
    }
    if (hour > 23)
        return conversion_bad_hour;
    if (minute > 59)
        return conversion_bad_minute;
    time = {std::uint8_t(hour), std::uint8_t(minute)};
    return conversion_done;
}

std::string date_to_text(const date_value& date, int width) {
    if (date.day == 0 && date.month == 0 && date.year == 0)
        return std::string(std::size_t(std::max(width, 0)), ' ');
    const int values[] = {date.day, date.month, date.year};
    return shown_by_pattern(patterns.date, "dmy", values, width);
}

std::string time_to_text(const time_value& time, int width) {
    if (time.hour == 0 && time.minute == 0)
        return std::string(std::size_t(std::max(width, 0)), ' ');
    const int values[] = {time.hour, time.minute};
    return shown_by_pattern(patterns.time, "hi", values, width);
}

std::string field_to_text(const form_field& field, std::span<const std::uint8_t> record) {
    const std::span<const std::uint8_t> bytes = value_bytes(field, record);
    const bool text_kind = field.type == text_field || field.type == pick_field;
    const std::size_t width =
        text_kind ? std::size_t(std::max(field.width, 0)) : std::size_t(shown_width_of(field));
    if (bytes.empty())
        return std::string(width, ' ');
    std::string text;
    switch (field.type) {
    case integer_field:
    case long_field: {
        std::int32_t number = 0;
        std::memcpy(&number, bytes.data(), sizeof number);
        text = std::to_string(number);
        break;
    }
    case date_field: {
        date_value date;
        std::memcpy(&date, bytes.data(), sizeof date);
        return date_to_text(date, int(width));
    }
    case time_field: {
        time_value time;
        std::memcpy(&time, bytes.data(), sizeof time);
        return time_to_text(time, int(width));
    }
    case radio_field:
    case check_field:
    case choice_field: return bytes[0] != 0 ? "1" : "0";
    default: {
        const auto chars = std::span(reinterpret_cast<const char*>(bytes.data()), width);
        text = field.flags & field_flag::nul_ended ? std::string(qv::field_text(chars))
                                                   : std::string(chars.begin(), chars.end());
        std::ranges::replace(text, '\0', ' ');
    }
    }
    return aligned(text, width, field.flags & field_flag::show_trimmed,
                   field.flags & field_flag::show_right);
}

int text_to_field(const form_field& field, std::string_view text, std::span<std::uint8_t> record) {
    const std::span<std::uint8_t> bytes = value_bytes(field, record);
    if (bytes.empty())
        return conversion_too_wide;
    switch (field.type) {
    case integer_field:
    case long_field: {
        const std::string_view digits = trim(text, " ");
        if (digits.empty())
            return conversion_no_value;
        std::int64_t number = 0;
        for (const char c : digits)
            if (!is_digit(c))
                return conversion_mismatch;
            else if ((number = number * 10 + (c - '0')) > INT32_MAX)
                return conversion_too_wide;
        const auto value = std::int32_t(number);
        std::memcpy(bytes.data(), &value, sizeof value);
        return conversion_done;
    }
    case date_field: {
        date_value date;
        QV_TRY(text_to_date(text, date));
        std::memcpy(bytes.data(), &date, sizeof date);
        return conversion_done;
    }
    case time_field: {
        time_value time;
        QV_TRY(text_to_time(text, time));
        std::memcpy(bytes.data(), &time, sizeof time);
        return conversion_done;
    }
    case radio_field:
    case check_field:
    case choice_field: bytes[0] = trim(text, " ") == "1" ? 1 : 0; return conversion_done;
    default: {
        const std::size_t width = std::size_t(std::max(field.width, 0));
        const bool trimmed =
            field.flags & (field_flag::store_trimmed | field_flag::store_trimmed_too);
        const bool centred = (field.flags & field_flag::store_trimmed) &&
                             (field.flags & field_flag::store_trimmed_too);
        if (trim_right(text, " ").size() > width)
            return conversion_too_wide;
        std::string stored = aligned(text, width, trimmed, centred);
        if (field.flags & field_flag::nul_ended)
            stored = std::string(trim_right(stored, " "));
        std::ranges::fill(bytes, field.flags & field_flag::nul_ended ? 0 : ' ');
        std::memcpy(bytes.data(), stored.data(), std::min(stored.size(), width));
        return conversion_done;
    }
    }
}

int form_layout(form& laid_out) {
    std::size_t size = 0;
    for (form_field& field : laid_out.fields) {
        if (field.number == 0)
            break;
        const bool aligned4 =
            field.type == integer_field || field.type == long_field || field.type == time_field;
        if (aligned4)
            size = (size + 3) / 4 * 4;
        field.offset = std::int32_t(size);
        size += value_size(field);
    }
    return int(size);
}

int form_field_shown_width(const form_field& field) {
    return shown_width_of(field);
}

std::size_t form_field_size(const form_field& field) {
    return value_size(field);
}

bool form_field_fits(const form_field& field, std::span<const std::uint8_t> record) {
    return !value_bytes(field, record).empty();
}

}  // namespace qv::common
