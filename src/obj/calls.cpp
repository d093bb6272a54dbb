/*
 * Answers questions about the rules of object classes from two sources: the built-in catalogue,
 * indexed by class code, and the lookup tables that def_init builds from it. Whole classes come
 * straight from the catalogue. Single attributes and their indexes come from the tables, so
 * def_init has to succeed first.
 */
#include <quillmarsh/commo.h>
#include <quillmarsh/obj.h>

#include "obj/catalogue.h"
#include "obj/lookup_tables.h"

using namespace qv::obj;

namespace {

// Identifies the library to whoever looks into its file.
[[gnu::used]] constexpr char library_text[] = "Drumvale Office OBJECT DLL";

constinit struct {
    lookup_tables tables;
    bool built = false;
} state;

bool is_object_code(std::int32_t code) {
    return code > 0 && code <= DEF_MAX_OBJECT_CODE;
}

}  // namespace

int def_init() {
    if (state.built)
        return DEF_OK;
    const int status = state.tables.build(catalogue);
    // After a failed build `built` stays false, and the next call tries again.
    state.built = status == DEF_OK;
    return status;
}

const def_rule_row* def_rule_of_code(int32_t object_code, int32_t attribute_code) {
    // The control row is answered ahead of the tables, for any class code from 0 up.
    if (object_code >= 0 && attribute_code == control_row.name->code)
        return &control_row;
    return state.tables.attribute_row(object_code, attribute_code);
}

// `rule` must be a class's own first row, since its code is taken as the class.
const def_rule_row* def_rule_of_name(const def_rule_row* rule, const def_name* attribute) {
    return rule && attribute ? def_rule_of_code(rule->name->code, attribute->code) : nullptr;
}

const def_index_row* def_index_rule_of_code(int32_t object_code, int32_t attribute_code) {
    if (attribute_code == 0)
        return is_object_code(object_code) ? catalogue[object_code].indexes : nullptr;
    return state.tables.index_row(object_code, attribute_code);
}

const def_rule_row* def_rule_of_objcode(int32_t object_code) {
    if (!is_object_code(object_code))
        return nullptr;
    const def_rule_row* rule = catalogue[object_code].rule;
    if (rule && rule->name->code == object_code)
        return rule;
    log_write("DCDEF: Object_code inconsistency.", 0);
    return nullptr;
}

const def_rule_row* def_rule_of_objname(const def_name* object_class) {
    return object_class ? def_rule_of_objcode(object_class->code) : nullptr;
}

int32_t def_code_of_name(const def_rule_row*, const def_name* name) {
    return name->code;
}
