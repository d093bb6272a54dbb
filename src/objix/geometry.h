// The creation parameters: their rules, and the sizes that follow from them.
#pragma once

#include <cstdint>

#include <quillmarsh/objix.h>

namespace qv::objix {

// The code of the first rule that is broken.
objix_error check_parameters(const objix_parameters& given);

// The smallest ram-key segment: it holds three ram-keys.
std::int32_t least_segment_size(std::int32_t ramkey_length);

// How many of the shortest records a container holds.
std::int64_t elements_per_container(std::int64_t containersize, std::int64_t shortest_record);

std::uint32_t ramkey_size(std::int32_t ramkey_length);
std::uint32_t entry_size(std::int32_t ramkey_length);

struct geometry {
    geometry() = default;

    // Of parameters that passed the check.
    explicit geometry(const objix_parameters& checked);

    objix_parameters parameters;
    std::uint32_t container_size;
    std::uint32_t slots;           // in a container's element directory
    std::uint32_t directory_size;  // the same in bytes
    std::uint32_t area_start;      // the offset of a container's first element
    std::uint32_t most_containers;

    std::uint32_t prefix_length;
    std::uint32_t ramkey_stride, entry_stride;
    std::uint32_t segment_size;
    std::uint32_t segment_capacity;
    std::uint32_t most_segments;
    std::uint32_t directory_bytes;  // of the ram-key directory
    std::uint32_t state_size;
};

}  // namespace qv::objix
