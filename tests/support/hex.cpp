/*
 * Converts between bytes and the readable notation of golden data.
 */
#include "support/hex.h"

#include <stdexcept>

#include "base/text.h"

namespace qv::test {

byte_vector from_hex(std::string_view text) {
    byte_vector bytes;
    while (!(text = trim_left(text)).empty()) {
        std::size_t used = 0;
        if (text.front() == '\'') {
            // For 'abc' the closing quote is at 4, so used is 5 and three characters are taken.
            // Without one, npos + 1 makes used 0, which the check below rejects, as it does a lone
            // digit.
            used = text.find('\'', 1) + 1;
            append(bytes, text_bytes(text.substr(1, used - 2)));
        } else {
            bytes.push_back(std::uint8_t(std::stoi(std::string(text.substr(0, 2)), &used, 16)));
        }
        if (used < 2)
            throw std::invalid_argument("malformed bytes: " + std::string(text));
        text.remove_prefix(used);
    }
    return bytes;
}

std::string to_hex(byte_view bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes)
        text += format(text.empty() ? "%02x" : " %02x", byte);
    return text;
}

}  // namespace qv::test
