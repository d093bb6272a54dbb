#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <quillmarsh/obj.h>

namespace qv::obj {

inline constexpr std::size_t object_codes = DEF_MAX_OBJECT_CODE + 1;
inline constexpr std::size_t attribute_codes = 256;

struct def_object_entry {
    const def_rule_row* rule = nullptr;  // none: the code is undefined
    const def_index_row* indexes = nullptr;
};

// The number of a row within its class, counted from 1 (0 is none), as the lookup tables keep it.
using row_number = std::uint8_t;

// Indexed by object code.
using class_table = std::array<def_object_entry, object_codes>;

extern const class_table catalogue;

// Attribute 1, which is in no rule and belongs to every class.
extern const def_rule_row control_row;

}  // namespace qv::obj
