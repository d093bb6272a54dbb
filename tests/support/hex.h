// Golden bytes, written so that a person can read them.
#pragma once

#include <string>
#include <string_view>

#include "base/bytes.h"

namespace qv::test {

// Pairs of hexadecimal digits and 'quoted text', with any white space between: "00 0b 'abc' 00".
byte_vector from_hex(std::string_view text);

// "00 0b 61".
std::string to_hex(byte_view bytes);

}  // namespace qv::test
