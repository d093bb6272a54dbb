#include "platform/code_page.h"

#include <string_view>

namespace qv::platform {
namespace {

constexpr std::uint8_t first_upper = 0x80;
constexpr std::uint8_t delete_code = 0x7F;

constexpr std::u16string_view control_pictures = u" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";

// clang-format off
constexpr std::u16string_view upper_half =
    u"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜø£Ø×ƒ"
    u"áíóúñÑªº¿®¬½¼¡«»░▒▓│┤ÁÂÀ©╣║╗╝¢¥┐"
    u"└┴┬├─┼ãÃ╚╔╩╦╠═╬¤ðÐÊËÈıÍÎÏ┘┌█▄¦Ì▀"
    u"ÓßÔÒõÕµþÞÚÛÙýÝ¯´\u00AD±‗¾¶§÷¸°¨·¹³²■\u00A0";
// clang-format on
static_assert(control_pictures.size() == ' ' && upper_half.size() == first_upper);

char16_t picture_of(std::uint8_t character) {
    if (character < control_pictures.size())
        return control_pictures[character];
    if (character == delete_code)
        return u'⌂';
    return character < first_upper ? character : upper_half[character - first_upper];
}

}  // namespace

void append_as_utf8(std::string& text, std::uint8_t character) {
    const char16_t code = picture_of(character);
    const auto continuation = [](unsigned bits) { return char(0x80 | (bits & 0x3F)); };
    if (code < 0x80)
        text += char(code);
    else if (code < 0x800)
        text += {char(0xC0 | code >> 6), continuation(code)};
    else
        text += {char(0xE0 | code >> 12), continuation(code >> 6), continuation(code)};
}

std::optional<std::uint8_t> from_unicode(char32_t code_point) {
    if (code_point < first_upper)
        return std::uint8_t(code_point);
    for (std::size_t index = 0; index < upper_half.size(); ++index)
        if (upper_half[index] == code_point)
            return std::uint8_t(first_upper + index);
    return std::nullopt;
}

}  // namespace qv::platform
