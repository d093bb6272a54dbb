// The PC keyboard, and the bytes that a terminal sends for its keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qv::platform {

namespace scan {
enum : std::uint8_t {
    none = 0,
    escape = 1,
    backspace = 14,
    tab = 15,
    enter = 28,
    f1 = 59,  // to f10, in order
    f10 = 68,
    home = 71,
    up = 72,
    page_up = 73,
    left = 75,
    centre = 76,
    right = 77,
    end = 79,
    down = 80,
    page_down = 81,
    insert = 82,
    del = 83,
    f11 = 87,
    f12 = 88,
};
}

// Of a letter in either case; scan::none for any other character.
std::uint8_t letter_scan_code(char letter);

struct key_press {
    std::uint8_t scan_code = scan::none;
    std::uint8_t character = 0;  // 0 for a key that has none
    bool shift = false;
    bool alt = false;
    bool ctrl = false;
};

struct decoded_key {
    std::size_t length = 0;        // 0: the bytes are only the start of a key
    std::optional<key_press> key;  // nothing: they are of a key that the PC lacks
};

// Decodes the first key in `bytes`. A terminal sends Alt with a letter as Esc and the letter; in
// input that was written down beforehand, those are two keys. "Esc [ 97 ; 3 u" is Alt+A in both.
decoded_key decode_key(std::string_view bytes, bool from_terminal);

// The first key of a start that nothing followed in time: a lone Esc, or a byte that is no key.
decoded_key decode_abandoned_key(std::string_view bytes);

}  // namespace qv::platform
