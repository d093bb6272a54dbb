/*
 * Converts platform calendar values to the structs of os.h, which keep a year in two bytes.
 */
#pragma once

#include <quillmarsh/os.h>

#include "platform/clock.h"

namespace qv::os {

constexpr os_date date_of(int year, int month, int day) {
    // The year 2024 is stored as 20 and 24, which year_of joins again.
    return {std::uint8_t(year / 100), std::uint8_t(year % 100), std::uint8_t(month),
            std::uint8_t(day)};
}

constexpr int year_of(const os_date& date) {
    return date.century * 100 + date.year;
}

constexpr os_datetime datetime_of(const platform::calendar_time& when) {
    return {date_of(when.year, when.month, when.day),
            {std::uint8_t(when.hour), std::uint8_t(when.minute)}};
}

}  // namespace qv::os
