// The conversion tables that all processes share, and the fixed ones.
#pragma once

#include <array>
#include <cstdint>

namespace qv::dcconv {

// "convert.tab", as every process sees it.
struct shared_tables {
    std::uint8_t widen_1[128];
    std::uint8_t unused_1[4];
    std::uint8_t narrow_1[256];
    std::uint8_t unused_2[4];
    std::uint8_t widen_2[128];
    std::uint8_t unused_3[4];
    std::uint8_t narrow_2[256];
    std::uint8_t unused_4[4];
    std::uint8_t fold[256];
};
static_assert(sizeof(shared_tables) == 1040);

// Attaches the tables, or ends the process.
shared_tables& tables();

struct composition {
    std::uint8_t letter, diacritic, result;
};
struct decomposition {
    std::uint8_t character, diacritic, letter;
};

extern const std::array<std::uint8_t, 48> narrow_850_high;
extern const std::array<std::uint8_t, 128> fold_850_high;
extern const std::array<std::uint8_t, 128> from_850_to_1252, from_1252_to_850;
extern const std::array<std::uint8_t, 96> from_t61_to_850, from_t61_to_1252;
extern const std::array<std::uint8_t, 128> from_850_to_t61, from_1252_to_t61;
extern const std::array<composition, 54> composed_850;
extern const std::array<composition, 56> composed_1252;
extern const std::array<decomposition, 62> decomposed_850;
extern const std::array<decomposition, 59> decomposed_1252;

}  // namespace qv::dcconv
