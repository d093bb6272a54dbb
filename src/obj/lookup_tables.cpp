#include "obj/lookup_tables.h"

#include "base/status.h"

namespace qv::obj {

int lookup_tables::build(const class_table& classes) {
    classes_ = &classes;
    for (std::int32_t code = 0; code <= DEF_MAX_OBJECT_CODE; ++code)
        if (classes[code].rule)
            QV_TRY(build_class(code, classes[code]));
    return DEF_OK;
}

int lookup_tables::build_class(std::int32_t object_code, const def_object_entry& entry) {
    if (entry.rule->name->code != object_code)
        return DEF_ERR_OBJECT_CODE;

    auto& places = places_[object_code];
    for (row_number row = 1; entry.rule[row].kind != DEF_ROW_END; ++row)
        places[entry.rule[row].name->code].attribute_row = row;

    for (row_number row = 0; entry.indexes && entry.indexes[row].first; ++row) {
        place& key = places[entry.indexes[row].first->code];
        if (key.attribute_row == 0)
            return DEF_ERR_INDEX_ATTRIBUTE;
        if (key.index_row == 0)
            key.index_row = row + 1;
    }
    return DEF_OK;
}

lookup_tables::place lookup_tables::find(std::int32_t object_code,
                                         std::int32_t attribute_code) const {
    if (std::size_t(object_code) >= object_codes || std::size_t(attribute_code) >= attribute_codes)
        return {};
    return places_[object_code][attribute_code];
}

const def_rule_row* lookup_tables::attribute_row(std::int32_t object_code,
                                                 std::int32_t attribute_code) const {
    const int row = find(object_code, attribute_code).attribute_row;
    return row ? &(*classes_)[object_code].rule[row] : nullptr;
}

const def_index_row* lookup_tables::index_row(std::int32_t object_code,
                                              std::int32_t attribute_code) const {
    const int row = find(object_code, attribute_code).index_row;
    return row ? &(*classes_)[object_code].indexes[row - 1] : nullptr;
}

}  // namespace qv::obj
