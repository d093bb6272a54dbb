#include <memory>
#include <set>

#include <gmock/gmock.h>
#include <quillmarsh/obj.h>

#include "obj/lookup_tables.h"
#include "obj/names.h"
#include "obj/notation.h"
#include "support/machine.h"

namespace qv::obj {
namespace {

TEST(catalogue, every_row_is_found_by_its_class_and_attribute) {
    ASSERT_EQ(def_init(), DEF_OK);
    ASSERT_EQ(def_init(), DEF_OK);

    int classes = 0, attribute_rows = 0, index_rows = 0;
    std::set<const def_name*> attributes;
    for (int code = 1; code <= DEF_MAX_OBJECT_CODE; ++code) {
        const def_rule_row* rule = def_rule_of_objcode(code);
        if (!rule)
            continue;
        ++classes;
        EXPECT_EQ(def_rule_of_objname(rule->name), rule);
        for (const def_rule_row* row = rule + 1; row->kind != DEF_ROW_END; ++row) {
            ++attribute_rows;
            attributes.insert(row->name);
            EXPECT_EQ(def_rule_of_name(rule, row->name), row) << code;
        }
        for (auto* row = def_index_rule_of_code(code, 0); row && row->first; ++row) {
            ++index_rows;
            EXPECT_EQ(def_index_rule_of_code(code, row->first->code), row) << code;
        }
    }
    EXPECT_EQ(classes, 85);
    EXPECT_EQ(attribute_rows, 732);
    EXPECT_EQ(attributes.size(), 211u);
    EXPECT_EQ(index_rows, 141);
}

TEST(catalogue, rows_carry_their_types_and_flags) {
    ASSERT_EQ(def_init(), DEF_OK);
    const def_rule_row* user = def_rule_of_objname(&cls::user);

    const def_rule_row& name = *def_rule_of_name(user, &attr::name);
    EXPECT_EQ(name.optional, DEF_MANDATORY);
    EXPECT_EQ(name.repeats, DEF_SINGLE);
    EXPECT_THAT(*name.type, testing::FieldsAre(DC_TYPE_FOLDED_TEXT, 1, 64, 0));

    const def_rule_row& right = *def_rule_of_name(user, &attr::right);
    EXPECT_EQ(right.optional, DEF_OPTIONAL);
    EXPECT_EQ(right.repeats, DEF_MANY);
    EXPECT_THAT(*right.type, testing::FieldsAre(DC_TYPE_RIGHT, 67, 67, DEF_TYPE_ID_SUFFIX));

    const def_index_row& composite = *def_index_rule_of_code(39, 14);
    EXPECT_TRUE(composite.unique);
    EXPECT_EQ(def_code_of_name(nullptr, composite.second), 23);

    const def_rule_row& control = *def_rule_of_code(45, 1);
    EXPECT_TRUE(control.optional && control.repeats);
    EXPECT_THAT(*control.type, testing::FieldsAre(DC_TYPE_UNSIGNED, 2, 2, 0));
    EXPECT_EQ(def_rule_of_code(500, 1), &control);
}

TEST(catalogue, what_is_lacking_answers_none_and_only_an_undefined_class_is_logged) {
    ASSERT_EQ(def_init(), DEF_OK);
    const std::pair<int, int> lacking[] = {{17, 2}, {17, -1}, {17, 256 + 6}, {-1, 1},
                                           {45, 6}, {127, 6}, {127, 0},      {1, 0}};
    for (const auto& [object_code, attribute_code] : lacking) {
        EXPECT_EQ(def_rule_of_code(object_code, attribute_code), nullptr);
        EXPECT_EQ(def_index_rule_of_code(object_code, attribute_code), nullptr);
    }
    EXPECT_EQ(def_index_rule_of_code(17, 106), nullptr);

    for (const int code : {-1, 0, 127})
        EXPECT_EQ(def_rule_of_objcode(code), nullptr);
    EXPECT_FALSE(test::this_machine().exists("C:/qv.log"));
    EXPECT_EQ(def_rule_of_objcode(3), nullptr);
    EXPECT_THAT(test::this_machine().read("C:/qv.log"),
                testing::HasSubstr("DCDEF: Object_code inconsistency."));
}

TEST(catalogue, an_inconsistent_class_is_refused) {
    using namespace notation;
    static constexpr auto fifth = rule(5, may(10, id));
    static constexpr auto stray_index = indexes(by(10), by(11));
    const auto build = [](int code, def_object_entry entry) {
        class_table classes{};
        classes[code] = entry;
        return std::make_unique<lookup_tables>()->build(classes);
    };
    EXPECT_EQ(build(6, {fifth.data()}), DEF_ERR_OBJECT_CODE);
    EXPECT_EQ(build(5, {fifth.data(), stray_index.data()}), DEF_ERR_INDEX_ATTRIBUTE);
}

}  // namespace
}  // namespace qv::obj
