/*
 * Judges creation parameters and turns accepted ones into the sizes that the rest of the database
 * computes with. check_parameters() must come first: the constructor divides by these values and
 * tests nothing itself. Both use the same size functions, so the limits checked are the sizes
 * later used.
 */
#include "objix/geometry.h"

#include "objix/shared_format.h"

namespace qv::objix {
namespace {

constexpr std::int32_t max_container_size = 0x7fff;
constexpr std::int32_t container_reserve = 86;  // beyond the longest record
constexpr std::int32_t least_ramkeys = 3;
constexpr std::int32_t segment_reserve = 48;  // beyond the prefixes of those

bool are_length_limits(std::int32_t shortest, std::int32_t longest) {
    return shortest >= 1 && shortest <= longest && longest <= OBJIX_MAX_LENGTH;
}

// Rounds down and adds one. Ram-key length 10 gives 25 bytes each; 1000 of them in segments of
// 4096 bytes make 25000 / 4096 = 6, plus 1 = 7. The 64-bit product cannot overflow.
std::int64_t segments_needed(const objix_parameters& p) {
    return std::int64_t(ramkey_size(p.ramkey_length)) * p.ramkey_maxcnt / p.data_segment_size + 1;
}

}  // namespace

objix_error check_parameters(const objix_parameters& given) {
    if (given.ramkey_length < 1 || given.ramkey_length > OBJIX_MAX_RAMKEY_LENGTH)
        return OBJIX_ERR_RAMKEY_LENGTH;
    if (!are_length_limits(given.minlen_of_keys, given.maxlen_of_keys) ||
        !are_length_limits(given.minlen_of_data, given.maxlen_of_data))
        return OBJIX_ERR_LENGTH_LIMITS;
    if (given.containersize < given.maxlen_of_keys + given.maxlen_of_data + container_reserve ||
        given.containersize > max_container_size)
        return OBJIX_ERR_CONTAINERSIZE;
    if (given.data_segment_size < least_segment_size(given.ramkey_length) ||
        given.data_segment_size > std::int32_t(max_segment_size))
        return OBJIX_ERR_DATA_SEGMENT_SIZE;
    // The order of the tests matters: the segment size is known to be positive before
    // segments_needed() divides by it, and a negative count is turned away before the sum is
    // compared as unsigned.
    if (given.ramkey_maxcnt < least_ramkeys ||
        sizeof(shared_state) + entry_size(given.ramkey_length) * segments_needed(given) >
            max_segment_size)
        return OBJIX_ERR_RAMKEY_MAXCNT;
    return OBJIX_OK;
}

std::int32_t least_segment_size(std::int32_t ramkey_length) {
    return least_ramkeys * ramkey_length + segment_reserve;
}

// For containers of 4096 bytes and a shortest record of 20, (4096 - 28) / (20 + 12) = 127.
std::int64_t elements_per_container(std::int64_t containersize, std::int64_t shortest_record) {
    constexpr std::int64_t head_and_spare_slot = sizeof(container_header) + sizeof(element_slot);
    constexpr std::int64_t element_cost = sizeof(element_header) + sizeof(element_slot);
    return (containersize - head_and_spare_slot) / (shortest_record + element_cost);
}

std::uint32_t ramkey_size(std::int32_t ramkey_length) {
    return sizeof(ramkey) + ramkey_length + prefix_padding;
}

std::uint32_t entry_size(std::int32_t ramkey_length) {
    return sizeof(directory_entry) + ramkey_length + prefix_padding;
}

// Members are built in the order of their declaration, and later ones use earlier ones, so
// reordering them in the struct would read unset values. In the example of 127 elements there are
// 128 slots, a directory of 512 bytes and a first element at offset 536.
geometry::geometry(const objix_parameters& checked)
    : parameters(checked), container_size(checked.containersize),
      slots(1 + elements_per_container(checked.containersize,
                                       checked.minlen_of_keys + checked.minlen_of_data)),
      directory_size(slots * sizeof(element_slot)),
      area_start(sizeof(container_header) + directory_size),
      most_containers((max_file_size - sizeof(objix_file_header)) / container_size),
      prefix_length(checked.ramkey_length), ramkey_stride(ramkey_size(checked.ramkey_length)),
      entry_stride(entry_size(checked.ramkey_length)), segment_size(checked.data_segment_size),
      segment_capacity(segment_size / ramkey_stride), most_segments(segments_needed(checked)),
      directory_bytes(entry_stride * most_segments),
      state_size(sizeof(shared_state) + directory_bytes) {}

}  // namespace qv::objix
