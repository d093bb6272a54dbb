#pragma once

#include <array>
#include <cstdint>

#include "obj/catalogue.h"

namespace qv::obj {

// Leads from a class and an attribute straight to their rows.
class lookup_tables {
public:
    // Stops at the first inconsistent class, with a DEF_ERR_ code.
    int build(const class_table& classes);

    const def_rule_row* attribute_row(std::int32_t object_code, std::int32_t attribute_code) const;
    const def_index_row* index_row(std::int32_t object_code, std::int32_t attribute_code) const;

private:
    // Rows are counted from 1 within their list; 0 is none.
    struct place {
        row_number attribute_row, index_row;
    };

    int build_class(std::int32_t object_code, const def_object_entry& entry);
    place find(std::int32_t object_code, std::int32_t attribute_code) const;

    const class_table* classes_ = nullptr;
    std::array<std::array<place, attribute_codes>, object_codes> places_{};
};

}  // namespace qv::obj
