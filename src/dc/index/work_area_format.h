// The named segments in which a process gathers index entries: a definition table per class and a
// work area per store. A process reads only what it wrote there itself, so both are in host order.
#pragma once

#include <array>
#include <cstdint>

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
struct definition_table {
    std::uint32_t count;
    definition rows[max_definitions];
};
static_assert(sizeof(definition_table) == 15364);

// An entry in a list of the work area, by its place in the area.
struct entry_reference {
    std::uint32_t offset;
    std::uint32_t length;
};
static_assert(sizeof(entry_reference) == 8);

// "%8s.dat", by the store's name right-aligned in 8 characters.
namespace work_area {
inline constexpr std::size_t size = 65535;
inline constexpr std::size_t max_entries = 2048;
inline constexpr std::size_t old_list = 0;
inline constexpr std::size_t new_list = old_list + max_entries * sizeof(entry_reference);
inline constexpr std::size_t holding = new_list + max_entries * sizeof(entry_reference);
inline constexpr std::size_t holding_size = 1024;
inline constexpr std::size_t new_bytes = holding + holding_size;
inline constexpr std::size_t bytes_size = (size - new_bytes) / 2;
inline constexpr std::size_t old_bytes = new_bytes + bytes_size;
static_assert(new_list == 16384 && holding == 32768 && new_bytes == 33792);
static_assert(old_bytes + bytes_size == size - 1);
}  // namespace work_area

}  // namespace qv::dcix
