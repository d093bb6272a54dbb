/*
 * Turns bytes and whole ids into upper-case hex text and back, two digits to a byte with the high
 * one first. The id functions go through the byte functions, and the text's length carries the
 * id's length.
 */
#include <algorithm>
#include <string_view>

#include <quillmarsh/dc_id.h>

#include "base/text.h"
#include "objid/id_format.h"

namespace {

constexpr std::string_view hex_digits = "0123456789ABCDEF";
constexpr int radix = 16;

// Expects 0 to 9 or A to F: 'B' gives 11.
int digit_value(unsigned char digit) {
    return digit >= 'A' ? digit - 'A' + 10 : digit - '0';
}

}  // namespace

void dc_byte_hex(uint8_t byte, char* digits) {
    digits[0] = hex_digits[byte / radix];
    digits[1] = hex_digits[byte % radix];
}

uint8_t dc_hex_byte(const char* digits) {
    return uint8_t(digit_value(digits[0]) * radix + digit_value(digits[1]));
}

int dc_id_to_hex(dc_object_id id, char* text, int32_t size) {
    // The size must leave room for a terminator: an id of 8 bytes needs at least 17 characters.
    if (!qv::objid::has_possible_length(id) || size <= 2 * id.length)
        return 1;
    std::fill_n(text, size, '\0');
    for (int32_t at = 0; at < id.length; ++at)
        dc_byte_hex(id.bytes[at], text + 2 * at);
    return 0;
}

dc_object_id dc_id_from_hex(const char* text) {
    const std::string_view digits = qv::text_or_empty(text);
    dc_object_id id = dc_null_id();
    if (digits.size() >= DC_ID_TEXT_SIZE)
        return id;
    for (std::size_t at = 0; at < digits.size(); at += 2) {
        // An odd last digit is completed with 0, so "ABC" gives the bytes AB and C0.
        const char pair[] = {digits[at], at + 1 < digits.size() ? digits[at + 1] : '0'};
        id.bytes[id.length++] = dc_hex_byte(pair);
    }
    return id;
}
