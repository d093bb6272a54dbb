/*
 * Turns the front of a byte buffer into one key press and the number of bytes it used. Plain bytes
 * are read as UTF-8, and those after Esc as a control sequence, an "Esc O" key or Alt with a
 * letter. No state is kept between calls: a length of 0 asks for the same bytes again with more
 * behind them, and any other length is to be removed even when no key came with it. When no more
 * bytes arrive, decode_abandoned_key() gets the buffer moving again.
 */
#include "platform/keyboard.h"

#include <algorithm>
#include <bit>
#include <span>

#include "base/text.h"
#include "platform/code_page.h"

namespace qv::platform {
namespace {

constexpr char escape = '\x1b';
constexpr char rub_out = '\x7f';

// The name is the sequence's final letter or its number, depending on the table.
struct key_name {
    int name;
    std::uint8_t scan_code;
};

// "Esc [ A" and "Esc O A".
constexpr key_name keys_by_letter[] = {
    {'A', scan::up},     {'B', scan::down},   {'C', scan::right},  {'D', scan::left},
    {'E', scan::centre}, {'F', scan::end},    {'H', scan::home},   {'P', scan::f1},
    {'Q', scan::f1 + 1}, {'R', scan::f1 + 2}, {'S', scan::f1 + 3},
};

// "Esc [ 3 ~".
constexpr key_name keys_by_number[] = {
    {1, scan::home},    {2, scan::insert},    {3, scan::del},     {4, scan::end},
    {5, scan::page_up}, {6, scan::page_down}, {7, scan::home},    {8, scan::end},
    {11, scan::f1},     {12, scan::f1 + 1},   {13, scan::f1 + 2}, {14, scan::f1 + 3},
    {15, scan::f1 + 4}, {17, scan::f1 + 5},   {18, scan::f1 + 6}, {19, scan::f1 + 7},
    {20, scan::f1 + 8}, {21, scan::f10},      {23, scan::f11},    {24, scan::f12},
};

std::optional<key_press> find_key(std::span<const key_name> keys, int name) {
    for (const key_name& key : keys)
        if (key.name == name)
            return key_press{key.scan_code};
    return std::nullopt;
}

// Both CR and LF are Enter. The byte 0x7F is plain Backspace, and 0x08 is Ctrl+Backspace. A
// character that from_unicode() cannot convert gives no key; one that is not a letter, such as a
// digit, has scan code none and is known by its character alone.
std::optional<key_press> character_key(char32_t code_point) {
    switch (code_point) {
    case '\0': return std::nullopt;
    case '\r':
    case '\n': return key_press{scan::enter, '\r'};
    case '\t': return key_press{scan::tab, '\t'};
    case escape: return key_press{scan::escape, escape};
    case rub_out: return key_press{scan::backspace, '\b'};
    case '\b': return key_press{.scan_code = scan::backspace, .character = '\b', .ctrl = true};
    }
    const std::optional<std::uint8_t> character = from_unicode(code_point);
    if (!character)
        return std::nullopt;
    return key_press{letter_scan_code(char(*character)), *character};
}

decoded_key decode_utf8(std::string_view bytes) {
    const std::uint8_t lead = bytes.front();
    // The leading one bits give the length: none for ASCII, two to four for a longer character.
    // One marks a continuation byte without a start, which is skipped alone.
    const std::size_t length = std::countl_one(lead);
    if (length == 0)
        return {1, character_key(lead)};
    if (length == 1 || length > 4)
        return {1};
    // C3 A9, for example: C3 & 1F is 3, and 3 << 6 | 29 is E9.
    char32_t code_point = lead & (0x7F >> length);
    for (std::size_t at = 1; at < length; ++at) {
        if (at == bytes.size())
            return {};
        // Drops only the bytes before the one that does not fit, so C3 41 loses C3 and the next
        // call reads the A.
        if (std::countl_one(std::uint8_t(bytes[at])) != 1)
            return {at};
        code_point = code_point << 6 | (bytes[at] & 0x3F);
    }
    return {length, character_key(code_point)};
}

// "Esc [ number ; modifiers final", where both numbers may be left out.
decoded_key decode_control_sequence(std::string_view bytes) {
    constexpr std::size_t start = 2;
    const std::size_t end = bytes.find_first_not_of("0123456789;", start);
    if (end == bytes.npos)
        return {};
    // The Linux console's F1 to F5 are "Esc [ [ A" to "Esc [ [ E".
    if (bytes[end] == '[' && end + 1 == bytes.size())
        return {};
    // The check above has made sure that a byte follows the second bracket. "Esc [ [ B" has end 2,
    // so it uses 4 bytes and gives F2.
    if (bytes[end] == '[' && bytes[end + 1] >= 'A' && bytes[end + 1] <= 'E')
        return {end + 2, key_press{std::uint8_t(scan::f1 + bytes[end + 1] - 'A')}};

    const auto numbers = split(bytes.substr(start, end - start), ";");
    const auto number = [&](std::size_t index) {
        // A number that is left out, or is 0, counts as 1, which as a modifier means none.
        return std::max(index < numbers.size() ? leading_number(numbers[index]).value_or(1) : 1, 1);
    };
    std::optional<key_press> key;
    switch (bytes[end]) {
    // Shift+Tab returns here because the modifiers below would clear its shift.
    case 'Z': return {end + 1, key_press{.scan_code = scan::tab, .character = '\t', .shift = true}};
    case '~': key = find_key(keys_by_number, number(0)); break;
    case 'u': key = character_key(number(0)); break;
    default: key = find_key(keys_by_letter, bytes[end]);
    }
    if (key) {
        // The modifiers are sent as a bit mask plus one: in "Esc [ 1 ; 5 C" 5 - 1 is 4, Ctrl, with
        // the right arrow.
        const int modifiers = number(1) - 1;
        key->shift = modifiers & 1;
        key->alt = modifiers & 2;
        key->ctrl = modifiers & 4;
    }
    // An unknown sequence is still used up whole, so its tail is not taken for typed characters.
    return {end + 1, key};
}

}  // namespace

// Keys in a row have successive codes: S is second in its row, so 30 + 1 is 31.
std::uint8_t letter_scan_code(char letter) {
    constexpr struct {
        std::string_view letters;
        std::uint8_t first_code;
    } key_rows[] = {{"QWERTYUIOP", 16}, {"ASDFGHJKL", 30}, {"ZXCVBNM", 44}};
    for (const auto& row : key_rows)
        if (const std::size_t at = row.letters.find(to_upper(letter)); at != row.letters.npos)
            return std::uint8_t(row.first_code + at);
    return scan::none;
}

decoded_key decode_key(std::string_view bytes, bool from_terminal) {
    if (bytes.empty())
        return {};
    if (bytes[0] != escape)
        return decode_utf8(bytes);
    if (bytes.size() == 1 || bytes.substr(1) == "O")
        return {};
    if (bytes[1] == '[')
        return decode_control_sequence(bytes);
    // Reading bytes[2] needs the test above, which returned for "Esc O" alone. If no key matches,
    // the O may still be Alt+O below.
    if (bytes[1] == 'O')
        if (const auto key = find_key(keys_by_letter, bytes[2]))
            return {3, key};
    if (from_terminal && is_letter(bytes[1]))
        return {2, key_press{.scan_code = letter_scan_code(bytes[1]),
                             .character = std::uint8_t(bytes[1]),
                             .alt = true}};
    // Only the Esc is used; what follows it is decoded by the next call.
    return {1, character_key(escape)};
}

// Needs at least one byte. It always uses exactly one, so after an unfinished "Esc [" the bracket
// is then read as a character.
decoded_key decode_abandoned_key(std::string_view bytes) {
    return {1, bytes.front() == escape ? character_key(escape) : std::nullopt};
}

}  // namespace qv::platform
