// The store file: a header, then a record for every version of every object.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <quillmarsh/objst.h>

#include "base/bytes.h"

namespace qv::objst {

// An offset in the store file.
using position = std::uint32_t;
inline constexpr position no_position = 0xFFFFFFFF;

inline constexpr std::uint32_t store_magic = 0x62db3bf7;
inline constexpr std::uint32_t store_version = 4;

enum class objst_file_state : std::uint32_t {
    created = 0,
    opened = 1,
    saved = 2,
    in_use = 3,  // an exclusive transaction has begun since the last save
};

struct objst_file_header {
    le32 magic;
    le32 version;
    le32s nb_of_att_subdirs;
    le32 last_local_id;
    le32 written_end;
    le32 committed_end;
    le32 zeroed_end;
    le32 identifier;  // the time of creation; also that of the index
    objst_file_state state;
    std::uint8_t zeros[988];
};
static_assert(sizeof(objst_file_header) == 1024);

inline constexpr position first_record = sizeof(objst_file_header);
inline constexpr std::uint32_t record_alignment = 512;

// Begins the gap before a record, if it fits. The rest of the gap is zeros.
struct filler {
    le32 magic1 = 0x1f9c014a;
    le32 magic2 = 0xb00a37c7;
    le32 gap;
};

// A bit for each attachment.
class attachment_set {
public:
    bool has(std::int32_t number) const { return bits_[number / 8] & bit(number); }

    void set(std::int32_t number, bool on) {
        bits_[number / 8] = (bits_[number / 8] & ~bit(number)) | (on ? bit(number) : 0);
    }

    std::int32_t count() const {
        std::int32_t total = 0;
        for (const std::uint8_t byte : bits_)
            total += std::popcount(byte);
        return total;
    }

private:
    static int bit(std::int32_t number) { return 1 << number % 8; }

    std::array<std::uint8_t, DC_MAX_ATTACHMENTS / 8> bits_{};
};

// A transaction's first record says whether it and those up to the next marked one are valid.
enum class transaction_mark : std::uint32_t { none = 0, begun = 1, committed = 2 };

// The 32-bit sum of the little-endian words, and then of the bytes that are left over.
inline std::uint32_t checksum(byte_view bytes) {
    std::uint32_t sum = 0;
    byte_reader reader(bytes);
    for (std::size_t words = bytes.size() / sizeof(le32); words > 0; --words)
        sum += reader.read<le32>();
    for (const std::uint8_t byte : reader.rest())
        sum += byte;
    return sum;
}

// As it is made, the header of a new object.
struct objst_object_header {
    static constexpr std::uint32_t magics[] = {0xbe9f18b0, 0x7b390a51, 0x19405801};

    le32 magic1 = magics[0];
    dc_object_id id{};
    le32 deleted = 0;
    transaction_mark mark = transaction_mark::none;
    le32 magic2 = magics[1];
    le32s attachment_count = 0;
    attachment_set present;
    std::uint8_t no_attachments = 1;  // the object has never had any
    std::uint8_t per_class_names = 1;
    std::uint8_t zeros1[14]{};
    attachment_set variant_y;
    std::uint8_t zeros2[16]{};
    le32 magic3 = magics[2];
    le32 sum = 0;

    // The mark is left out, so that it alone changes at the commit.
    std::uint32_t due_sum() const { return checksum(bytes_of(*this)) - std::uint32_t(mark) - sum; }

    bool is_sound() const {
        return magic1 == magics[0] && magic2 == magics[1] && magic3 == magics[2] &&
               sum == due_sum();
    }
};
static_assert(sizeof(objst_object_header) == 112);
static_assert(offsetof(objst_object_header, variant_y) == 72);

// A stored segment is a be16 length word, the data, and an le32 checksum of both.
struct segment_extent {
    std::uint32_t length;
    bool last;

    static constexpr segment_extent of_word(std::uint16_t word) {
        const bool last = std::int16_t(word) <= 0;
        return {last ? std::uint16_t(-word) : word, last};
    }

    be16 word() const { return std::uint16_t(last ? -length : length); }
    std::uint32_t summed_size() const { return sizeof(be16) + length; }
    std::uint32_t stored_size() const { return summed_size() + sizeof(le32); }
};

inline constexpr std::size_t max_stored_segment = sizeof(objst_segment) + sizeof(le32);

}  // namespace qv::objst
