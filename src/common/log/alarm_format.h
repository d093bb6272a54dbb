// The shared segment "alarm".
#pragma once

#include <cstddef>

#include <quillmarsh/commo.h>

#include "base/bytes.h"

namespace qv::common {

inline constexpr std::size_t alarm_table_slots = 200;

struct alarm_entry {
    char sender[ALARM_KEY_LENGTH + 1];
    std::uint8_t reserved1[3];
    le32 used;
    le32 reserved2;
    alarm_record record;
    std::uint8_t reserved3;
};
static_assert(sizeof(alarm_record) == 279 && offsetof(alarm_record, text) == 67);
static_assert(sizeof(alarm_entry) == 356 && offsetof(alarm_entry, record) == 76);

// By type, where a record has the key that says what it is about. A text alarm has none.
inline constexpr std::size_t alarm_key_offsets[ALARM_TYPE_LAST + 1] = {0, 2, 67, 67, 67, 4, 4};

}  // namespace qv::common
