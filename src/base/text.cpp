/*
 * Formats strings, compares and cuts single-byte text, and fills fixed-width fields. The trimming
 * and splitting functions return views into the caller's text, which has to outlive them, while
 * the formatting and case functions return strings of their own. The field writers build on each
 * other: copy_out calls set_field, which keeps the last byte for the NUL and hands the rest to
 * fill_field.
 */
#include "base/text.h"

#include <algorithm>
#include <cstdio>

namespace qv {

std::string format(const char* pattern, ...) {
    std::va_list arguments;
    va_start(arguments, pattern);
    std::string text = vformat(pattern, arguments);
    va_end(arguments);
    return text;
}

std::string vformat(const char* pattern, std::va_list arguments) {
    char buffer[256];
    std::va_list first_try;
    // The first vsnprintf uses up the list it is given, so it gets a copy and the original stays
    // fresh for a second pass.
    va_copy(first_try, arguments);
    // A negative result, which means an error, becomes 0 and yields an empty string.
    const std::size_t length =
        std::max(std::vsnprintf(buffer, sizeof buffer, pattern, first_try), 0);
    va_end(first_try);
    // The length leaves out the NUL: 255 characters still fit the buffer, 256 take the second
    // pass.
    if (length < sizeof buffer)
        return {buffer, length};

    std::string text(length, '\0');
    std::vsnprintf(text.data(), length + 1, pattern, arguments);
    return text;
}

std::string to_upper(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = to_upper(c);
    return result;
}

std::string to_lower(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = to_lower(c);
    return result;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return to_upper(x) == to_upper(y); });
}

bool starts_ignoring_case(std::string_view text, std::string_view start) {
    return equals_ignoring_case(text.substr(0, start.size()), start);
}

std::string_view trim_left(std::string_view text, std::string_view characters) {
    return text.substr(std::min(text.find_first_not_of(characters), text.size()));
}

std::string_view trim_right(std::string_view text, std::string_view characters) {
    // If the text holds nothing but these characters, the search gives npos, and npos + 1 wraps to
    // 0: an empty view.
    return text.substr(0, text.find_last_not_of(characters) + 1);
}

std::string_view trim(std::string_view text, std::string_view characters) {
    return trim_left(trim_right(text, characters), characters);
}

std::vector<std::string_view> split(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> pieces;
    while (!(text = trim_left(text, separators)).empty()) {
        // Without a further separator the search gives npos, and substr takes the whole rest as
        // the last piece.
        pieces.push_back(text.substr(0, text.find_first_of(separators)));
        text.remove_prefix(pieces.back().size());
    }
    return pieces;
}

std::optional<std::int32_t> leading_number(std::string_view text) {
    text = trim_left(text);
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty() || !is_digit(text.front()))
        return std::nullopt;

    std::uint32_t value = 0;
    for (; !text.empty() && is_digit(text.front()); text.remove_prefix(1))
        value = value * 10 + (text.front() - '0');
    // Negating while unsigned keeps the lowest value exact: "-2147483648" has 2147483648 here,
    // before and after the minus, and the cast makes it -2147483648.
    return std::int32_t(negative ? -value : value);
}

std::string_view field_text(std::span<const char> field) {
    const std::string_view whole(field.data(), field.size());
    return whole.substr(0, whole.find('\0'));
}

bool set_field(std::span<char> field, std::string_view text) {
    if (field.empty())
        return false;
    const bool fits = fill_field(field.first(field.size() - 1), text);
    field.back() = '\0';
    return fits;
}

bool fill_field(std::span<char> field, std::string_view text) {
    const std::size_t length = std::min(text.size(), field.size());
    // A move, not a copy, so the text may overlap the field.
    std::char_traits<char>::move(field.data(), text.data(), length);
    std::fill(field.begin() + length, field.end(), '\0');
    return length == text.size();
}

void copy_out(char* buffer, std::string_view text) {
    set_field({buffer, text.size() + 1}, text);
}

}  // namespace qv
