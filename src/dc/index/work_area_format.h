// The named segments in which a process gathers index entries: a definition table per class and a
// work area per store. A process reads only what it wrote there itself, so both are in host order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/bytes.h"

namespace qv::dcix {

// What an object's items are matched against: one index row of the class's rule. The part slots
// are kept for the layout's sake; the values that an object leaves waiting for a second part are
// the process's own, since two processes may walk objects of one class in two stores at once.
struct definition {
    struct part_slot {
        std::uint32_t value = 0;  // offset in the holding buffer
        std::uint32_t length = 0;
        std::uint32_t spare = 0;
    };

    std::uint32_t row = 0;  // place in the class's list of index rows, from 1
    std::uint32_t unique = 0;
    std::array<part_slot, 2> slots{};
    std::array<std::int32_t, 2> codes{};  // the second is 0 with one part
    std::int32_t padded_length = 0;       // of the first part's value, in a composite
    std::int32_t second_padded_length = 0;
    std::array<std::uint16_t, 2> folds{};
    std::int32_t parts = 1;
    std::int32_t filled = 0;
};
static_assert(sizeof(definition) == 60);

inline constexpr std::size_t max_definitions = 256;

// "ixe%d.ent", by the decimal object code.
struct dcix_definitions {
    std::uint32_t count;
    definition rows[max_definitions];
};
static_assert(sizeof(dcix_definitions) == 15364);

// An entry in a list of the work area, by its place in the area.
struct entry_reference {
    host32 offset;
    host32 length;
};
static_assert(sizeof(entry_reference) == 8);

inline constexpr std::size_t max_list_entries = 2048;
inline constexpr std::size_t holding_size = 1024;
inline constexpr std::size_t entry_bytes_size = (65535 - 33792) / 2;

// "%8s.dat", by the store's name right-aligned in 8 characters. Each use starts a list afresh, so
// nothing in it outlives one object.
struct dcix_work_area {
    entry_reference old_list[max_list_entries];
    entry_reference new_list[max_list_entries];
    std::uint8_t holding[holding_size];  // part values of entries not yet complete
    std::uint8_t new_bytes[entry_bytes_size];
    std::uint8_t old_bytes[entry_bytes_size];
    std::uint8_t unused;
};
static_assert(sizeof(dcix_work_area) == 65535);
static_assert(offsetof(dcix_work_area, new_list) == 16384 &&
              offsetof(dcix_work_area, holding) == 32768 &&
              offsetof(dcix_work_area, new_bytes) == 33792);

}  // namespace qv::dcix
