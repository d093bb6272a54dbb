// Code page 850, the console's character set, and the host's UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qv::platform {

// Appends the character's picture. Control codes have pictures too, so none reaches a terminal.
void append_as_utf8(std::string& text, std::uint8_t character);

// Nothing for a character that the code page lacks.
std::optional<std::uint8_t> from_unicode(char32_t code_point);

}  // namespace qv::platform
