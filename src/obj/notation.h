// The words in which the catalogue is written. All of it is evaluated by the compiler.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include <quillmarsh/obj.h>

#include "obj/catalogue.h"

namespace qv::obj::notation {

template <dc_attr_type Base, int Min, int Max = Min, int Flags = 0>
inline constexpr def_type type{Base, Min, Max, Flags};

// Value types, with their least and greatest length or with their only one.
template <int Min, int Max = Min>
inline constexpr const def_type& text = type<DC_TYPE_TEXT, Min, Max>;
template <int Min, int Max = Min>
inline constexpr const def_type& folded = type<DC_TYPE_FOLDED_TEXT, Min, Max>;
template <int Min, int Max = Min>
inline constexpr const def_type& number = type<DC_TYPE_UNSIGNED, Min, Max>;
template <int Min, int Max = Min>
inline constexpr const def_type& bytes = type<DC_TYPE_BYTES, Min, Max>;
template <int Min, int Max = Min>
inline constexpr const def_type& integer = type<DC_TYPE_INTEGER, Min, Max>;

inline constexpr const def_type& date = type<DC_TYPE_DATE, 4>;
inline constexpr const def_type& time_of_day = type<DC_TYPE_TIME, 2>;
inline constexpr const def_type& datetime = type<DC_TYPE_DATETIME, 6>;
inline constexpr const def_type& exact_datetime = type<DC_TYPE_EXACT_DATETIME, 8>;
inline constexpr const def_type& id = type<DC_TYPE_ID, 16>;
inline constexpr const def_type& access = type<DC_TYPE_RIGHT, 67>;

template <const def_type& Plain, int Flags>
inline constexpr const def_type& flagged =
    type<Plain.base, Plain.min_length, Plain.max_length, Flags>;
template <const def_type& Plain>
inline constexpr const def_type& with_id = flagged<Plain, DEF_TYPE_ID_SUFFIX>;
template <const def_type& Plain>
inline constexpr const def_type& marked = flagged<Plain, DEF_TYPE_MARKED>;

template <std::size_t Count>
constexpr std::array<def_name, Count> numbered_names() {
    std::array<def_name, Count> names{};
    for (std::size_t code = 0; code < Count; ++code)
        names[code].code = std::int32_t(code);
    return names;
}

// The one record of each class and of each attribute.
inline constexpr auto class_names = numbered_names<object_codes>();
inline constexpr auto attribute_names = numbered_names<attribute_codes>();

// A class or an attribute: by its name where it has one, else by its number.
struct code {
    constexpr code(const def_name& name) : value(name.code) {}
    constexpr code(int bare) : value(bare) {}

    int value;
};

inline constexpr int repeats = DEF_REPEATS;
inline constexpr int many = DEF_MANY;

template <std::size_t Count>
using rows = std::array<def_rule_row, Count>;

constexpr rows<1> must(code attribute, const def_type& value, int values = DEF_SINGLE) {
    return {
        {{DEF_ROW_ATTRIBUTE, &attribute_names[attribute.value], DEF_MANDATORY, values, &value}}};
}

constexpr rows<1> may(code attribute, const def_type& value, int values = DEF_SINGLE) {
    return {{{DEF_ROW_ATTRIBUTE, &attribute_names[attribute.value], DEF_OPTIONAL, values, &value}}};
}

// Rows, and groups of rows, one after another.
template <std::size_t... Counts>
constexpr auto group(const rows<Counts>&... parts) {
    rows<(Counts + ... + 0)> all{};
    std::size_t next = 0;
    const auto add = [&](const auto& part) {
        for (const def_rule_row& row : part)
            all[next++] = row;
    };
    (add(parts), ...);
    return all;
}

// The lookup tables number a class's attribute rows from 1, and its index rows likewise. Their walk
// over the attribute rows steps on to the end row after the last, whose number must be counted
// too; the walk over the index rows counts from 0 and ends at the end row's index.
inline constexpr std::size_t most_attribute_rows = std::numeric_limits<row_number>::max() - 1;
inline constexpr std::size_t most_index_rows = std::numeric_limits<row_number>::max();

template <std::size_t... Counts>
constexpr auto rule(code object_class, const rows<Counts>&... parts) {
    static_assert((Counts + ... + 0) <= most_attribute_rows,
                  "more attribute rows than a row_number counts");
    const rows<1> head{{{DEF_ROW_OBJECT, &class_names[object_class.value]}}};
    return group(head, parts..., rows<1>{});
}

constexpr def_index_row by(code attribute) {
    return {false, &attribute_names[attribute.value]};
}

constexpr def_index_row unique(code attribute) {
    return {true, &attribute_names[attribute.value]};
}

constexpr def_index_row unique(code first, code second) {
    return {true, &attribute_names[first.value], &attribute_names[second.value]};
}

template <typename... Rows>
constexpr auto indexes(const Rows&... all) {
    static_assert(sizeof...(Rows) <= most_index_rows, "more index rows than a row_number counts");
    return std::array{all..., def_index_row{}};
}

}  // namespace qv::obj::notation
