// The data file and the segment file of a database.
#pragma once

#include <quillmarsh/objix.h>

#include "base/bytes.h"

namespace qv::objix {

// The parameters and the shared state are stored as the host holds them.
static_assert(std::endian::native == std::endian::little);

inline constexpr std::uint32_t FILE_IDENT = 0x7abcd123;
inline constexpr std::uint32_t ramkey_file_magic = 0x47018b9f;
inline constexpr std::uint32_t format_version = 2;

// Positions in a file are signed 32-bit numbers.
inline constexpr std::uint32_t max_file_size = 0x7fffffff;

enum class objix_file_status : std::uint32_t {
    created = 10,
    closed = 20,  // read like `saved`, and never written
    saved = 30,
    changed = 40,
};

struct save_stamp {
    objix_file_status status;
    std::uint32_t time;  // of the creation or the last save; 0 while changed
};

// Containers 1, 2, 3 ... follow it.
struct objix_file_header {
    objix_parameters parameters;
    le32 directory_size;
    le32 ident;
    le32 format;
    save_stamp stamp;
    le32 objix_identifier;
    std::uint8_t zeros[968];
};
static_assert(sizeof(objix_file_header) == OBJIX_HEADER_SIZE);

enum class container_type : std::uint32_t { free = 0, data = 1, continuation = 2 };

// The element directory follows it, a slot for each element in key order, and then the elements.
struct container_header {
    le32 type;
    le32 used_end;
    le32 next;  // in the chain of a long record, or on the free list
    le32 count;
    le32 pins;        // the cache's; it means nothing in the file
    le32 own_buffer;  // likewise: 0 in every container that the cache holds
};
static_assert(sizeof(container_header) == 24);

// All is zero from the used end on; the check looks at this many bytes of it.
inline constexpr std::uint32_t checked_zeros = 2;

using element_slot = le32;  // the element's offset in its container

// The key and the data follow it.
struct element_header {
    le32 key_length;
    le32 data_length;  // in a long record's chain: all that is still to come
};
static_assert(sizeof(element_header) == 8);

// The ram-key directory follows it, and then the ram-key segments in the directory's order.
struct objix_ramkey_file_header {
    le32 magic;
    le32 format;
    le32 save_time;
    le32 segments;
    le32 directory_bytes;
    struct {
        le32 length;
        le32 container_count;
        le32 free_containers;
        le32 segments;
        le32 record_count;
        std::uint8_t zeros[196];
    } block;
};
static_assert(sizeof(objix_ramkey_file_header) == 236);

// Both records below end in the length of a key. Its first ramkey_length bytes follow, padded with
// zeros, and then this many unused ones.
inline constexpr std::uint32_t prefix_padding = 3;

// Leads to one data container.
struct ramkey {
    le32 container;
    le32 used_end;
    le32 key_length;  // of the container's first key
};
static_assert(sizeof(ramkey) + prefix_padding == 15);

// Leads to one ram-key segment.
struct directory_entry {
    le32 segment;
    le32 capacity;
    le32 count;
    le32 key_length;  // of the segment's first key
};
static_assert(sizeof(directory_entry) + prefix_padding == 19);

}  // namespace qv::objix
