// Texts between code page 850, code page 1252 and T.61, whose diacritics precede their letters.
#include <quillmarsh/dc_charset.h>

#include "dc/charset/tables.h"

namespace qv::dcconv {
namespace {

constexpr std::uint8_t space = ' ';
constexpr std::uint8_t first_diacritic = 0xC0, last_diacritic = 0xCF, underline = 0xCC;
constexpr std::uint8_t first_single = 0xA0;

// What T.61 has no counterpart for.
constexpr std::uint8_t substitute = '-';

// Each byte gives one byte, written after it was read, so source and destination may be the same
// buffer. The NUL goes through the loop as well and ends it once copied.
template <std::size_t N>
void convert_high(const char* source, char* destination, const std::array<std::uint8_t, N>& table) {
    for (;; ++source, ++destination) {
        const auto b = std::uint8_t(*source);
        *destination = char(b < 0x80 ? b : table[b - 0x80]);
        if (b == 0)
            return;
    }
}

// Each step reads at least as many bytes as it writes, so the result is never longer than the
// source.
template <std::size_t S, std::size_t C>
void from_t61(const char* source, char* destination, const std::array<std::uint8_t, S>& singles,
              const std::array<composition, C>& compositions) {
    const auto* from = reinterpret_cast<const std::uint8_t*>(source);
    auto* to = reinterpret_cast<std::uint8_t*>(destination);
    while (*from) {
        const std::uint8_t b = *from++;
        // The underline lies within the range of the diacritics and has to be tested first, or it
        // would swallow the character after it.
        if (b < 0x80 || b == underline) {
            *to++ = b;
        } else if (b >= first_diacritic && b <= last_diacritic) {
            const std::uint8_t letter = *from;
            // A diacritic before a space or at the end stands for itself. The space is used up
            // with it, but the NUL is not, so that the loop still sees it.
            if (letter == 0 || letter == space) {
                *to++ = singles[b - first_single];
                from += letter == space;
                continue;
            }
            // A pair that the list does not know keeps its bare letter and loses the diacritic.
            std::uint8_t result = letter;
            for (const composition& c : compositions)
                if (c.letter == letter && c.diacritic == b)
                    result = c.result;
            *to++ = result;
            ++from;
        } else {
            *to++ = b >= first_single ? singles[b - first_single] : substitute;
        }
    }
    *to = 0;
}

std::uint8_t low_to_t61(std::uint8_t b) {
    constexpr std::uint32_t blanked = 0xD1FF08FF;  // 00-07, 0B, 10-18, 1C, 1E, 1F
    // Bit n of the mask stands for control n: 0x0B finds bit 11 set and becomes a blank, 0x0A
    // finds bit 10 clear and stays. The range test comes first because a shift by 32 or more is
    // undefined.
    if (b < 0x20 && (blanked >> b & 1))
        return space;
    return b == '$' ? 0xA4 : b == 0x7F ? '?' : b;
}

// A character can become two bytes, so the destination needs room for twice the source's length
// and the NUL.
template <std::size_t D>
void to_t61(const char* source, char* destination, const std::array<std::uint8_t, 128>& table,
            const std::array<decomposition, D>& decompositions) {
    const auto* from = reinterpret_cast<const std::uint8_t*>(source);
    auto* to = reinterpret_cast<std::uint8_t*>(destination);
    for (; *from; ++from) {
        const std::uint8_t b = *from;
        // A zero in the table means that the character has no single code and is looked up as a
        // pair; low_to_t61 gives no zero here, since the loop ends at NUL.
        const std::uint8_t single = b < 0x80 ? low_to_t61(b) : table[b - 0x80];
        if (single != 0) {
            *to++ = single;
            continue;
        }
        // A character found neither in the table nor among the pairs comes out as two blanks.
        std::uint8_t diacritic = space, letter = space;
        for (const decomposition& d : decompositions)
            if (d.character == b) {
                diacritic = d.diacritic;
                letter = d.letter;
                break;
            }
        *to++ = diacritic;
        *to++ = letter;
    }
    *to = 0;
}

}  // namespace
}  // namespace qv::dcconv

using namespace qv::dcconv;

void dc_conv_850_1252(const char* source, char* destination) {
    convert_high(source, destination, from_850_to_1252);
}

void dc_conv_1252_850(const char* source, char* destination) {
    convert_high(source, destination, from_1252_to_850);
}

void dc_conv_t61_850(const char* source, char* destination) {
    from_t61(source, destination, from_t61_to_850, composed_850);
}

void dc_conv_t61_1252(const char* source, char* destination) {
    from_t61(source, destination, from_t61_to_1252, composed_1252);
}

// May lengthen the text, unlike dc_conv_t61_850, so it cannot work in place.
void dc_conv_850_t61(const char* source, char* destination) {
    to_t61(source, destination, from_850_to_t61, decomposed_850);
}

void dc_conv_1252_t61(const char* source, char* destination) {
    to_t61(source, destination, from_1252_to_t61, decomposed_1252);
}
