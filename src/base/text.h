// Single-byte text: formatting, ASCII case, and the fixed-width fields of records.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <quillmarsh/api.h>

namespace qv {

// printf into a string. The format is always the program's own text.
std::string format(const char* pattern, ...) QV_PRINTF(1, 2);
std::string vformat(const char* pattern, std::va_list arguments) QV_PRINTF(1, 0);

constexpr bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

constexpr char to_upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

constexpr char to_lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

constexpr bool is_letter(char c) {
    return to_upper(c) >= 'A' && to_upper(c) <= 'Z';
}

std::string to_upper(std::string_view text);
std::string to_lower(std::string_view text);
bool equals_ignoring_case(std::string_view a, std::string_view b);
bool starts_ignoring_case(std::string_view text, std::string_view start);

inline constexpr std::string_view white_space = " \t\r\n\f\v";

std::string_view trim_left(std::string_view text, std::string_view characters = white_space);
std::string_view trim_right(std::string_view text, std::string_view characters = white_space);
std::string_view trim(std::string_view text, std::string_view characters = white_space);

// The pieces between any of the separators, without the empty ones.
std::vector<std::string_view> split(std::string_view text, std::string_view separators);

// The decimal number at the start, after white space and a sign; nothing when there is no digit.
// One beyond 32 bits wraps round.
std::optional<std::int32_t> leading_number(std::string_view text);

// A C argument that may be NULL.
constexpr std::string_view text_or_empty(const char* text) {
    return text ? text : "";
}

// The text of a fixed-width field, which has no NUL when it is full.
std::string_view field_text(std::span<const char> field);

// Stores a text and its NUL, and clears the rest of the field; false when the text had to be cut.
bool set_field(std::span<char> field, std::string_view text);

// The same for a field that needs no NUL when it is full.
bool fill_field(std::span<char> field, std::string_view text);

// Stores a text and its NUL in a C caller's buffer, which the call's contract makes large enough.
void copy_out(char* buffer, std::string_view text);

// The digits of time-coded file names: base 36 without "Z", whose place "_" takes.
constexpr std::string_view name_digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXY_";

}  // namespace qv
