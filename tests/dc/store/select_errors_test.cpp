// Queries that are not well formed, and what each of them answers.
#include "dc/store/store_fixture.h"

namespace qv::test {
namespace {

// Runs selects on class 17 and class 39 and checks both the refusals and the limits of a composite
// term. A query is an object whose items are values and operators in postfix order, turned into a
// command with DC_MODE_SELECT. The result handle is registered through the select context first,
// then the command runs inside a reading transaction and fills it. The first test feeds in broken
// sequences and expects no set to remain. The second stores four pairs and compares the sets found
// with those listed.
constexpr dc_ident class_17{0, 17}, class_39{0, 39};
constexpr dc_ident folded_text{0, 10}, operator_item{0, DC_SELECT_ATTRIBUTE}, unindexed{0, 81};
constexpr dc_ident composite_id{0, 14};

// The value is put just for attributes that take a number. For the text and the id the test
// supplies fixed values, so the number in their rows is not read.
struct item {
    const dc_ident* attribute;
    std::uint32_t value;
};

using select_errors = on_store;

TEST_F(select_errors, answer_the_code_of_what_is_wrong) {
    const std::uint32_t equal = DC_SELECT_OPERATOR(DC_SELECT_EQUAL, 0);
    // The detail is compared just where the answer is DC_ERR_OBJECT_INDEX, so the 0 in the other
    // rows claims nothing. Operators are numbers with the comparison in the low byte and the
    // combination above it: 0x302 is comparison 2 with combination 3.
    const struct {
        const char* what;
        const dc_ident* query_class;
        std::vector<item> items;
        dc_error answer;
        std::int32_t detail;
    } cases[] = {
        {"a term at the end",
         &class_17,
         {{&folded_text, 0}},
         DC_ERR_OBJECT_INDEX,
         DC_SELECT_ERR_ENDS_IN_TERM},
        {"two values in a row",
         &class_17,
         {{&folded_text, 0}, {&folded_text, 0}},
         DC_ERR_OBJECT_INDEX,
         DC_SELECT_ERR_NO_OPERATOR},
        {"an operator first",
         &class_17,
         {{&operator_item, equal}},
         DC_ERR_OBJECT_INDEX,
         DC_SELECT_ERR_NO_TERM},
        {"an open bracket",
         &class_17,
         {{&operator_item, DC_SELECT_OPEN}, {&folded_text, 0}, {&operator_item, equal}},
         DC_ERR_OBJECT_INDEX,
         DC_SELECT_ERR_BRACKET},
        {"a comparison above 5",
         &class_17,
         {{&folded_text, 0}, {&operator_item, 6}},
         DC_ERR_OBJECT_INDEX,
         DC_ERR_PARAMETER},
        {"combination 3",
         &class_17,
         {{&folded_text, 0}, {&operator_item, 0x302}},
         DC_ERR_OBJECT_INDEX,
         DC_ERR_PARAMETER},
        {"an attribute without index",
         &class_17,
         {{&unindexed, 1}, {&operator_item, equal}},
         DC_ERR_PARAMETER,
         0},
        {"a range on an attribute that only a composite index begins with",
         &class_39,
         {{&composite_id, 2}, {&operator_item, DC_SELECT_OPERATOR(DC_SELECT_LESS, 0)}},
         DC_ERR_PARAMETER,
         0},
    };
    for (const auto& c : cases) {
        dc_obj_handle query = 0;
        ASSERT_EQ(dc_create(c.query_class, &query), DC_OK);
        for (const item& i : c.items) {
            // The address of the attribute decides what is put, so the rows must point to the
            // constants above and not to equal copies.
            if (i.attribute == &folded_text) {
                ASSERT_EQ(dc_put_attr(query, i.attribute, "x", 1), DC_OK);
            } else if (i.attribute == &composite_id) {
                const dc_object_id id = dc_id_from_hex("0011000000010000");
                ASSERT_EQ(dc_put_attr(query, i.attribute, &id, sizeof id), DC_OK);
            } else {
                ASSERT_EQ(dc_put_attr(query, i.attribute, &i.value, 4), DC_OK);
            }
        }
        ASSERT_EQ(dc_exe_make_cmd(query, DC_MODE_SELECT), DC_OK);
        dc_set_handle result = 0;
        ASSERT_EQ(dc_set_select_context(nullptr, 0, &result), DC_OK);
        ASSERT_EQ(dc_start_reading(), DC_OK);
        EXPECT_EQ(dc_execute_cmd(query, nullptr, nullptr), c.answer) << c.what;
        if (c.answer == DC_ERR_OBJECT_INDEX) {
            EXPECT_EQ(dc_error_detail_of(DC_CLASS_INDEX), c.detail) << c.what;
        }
        // A refused select leaves the handle at 0 and no slot in use, so there is no set to delete
        // here.
        EXPECT_EQ(result, 0) << c.what;
        EXPECT_EQ(dc_set_used_slots(), 0) << c.what;
        ASSERT_EQ(dc_end_reading(), DC_OK);
        dc_drop(&query);
    }
}

// Class 39 has a composite index on an id and a text, and one on the text alone.
TEST_F(select_errors, a_composite_term_with_a_range_stays_within_its_first_value) {
    const dc_ident text{0, 23};
    const dc_object_id a = dc_id_from_hex("0011000000010000"),
                       b = dc_id_from_hex("0011000000020000");
    const auto pair = [&](const dc_object_id& id, const char* value) {
        dc_obj_handle object = 0;
        EXPECT_EQ(dc_create(&class_39, &object), DC_OK);
        EXPECT_EQ(dc_put_attr(object, &composite_id, &id, sizeof id), DC_OK);
        EXPECT_EQ(dc_put_attr(object, &text, value, 1), DC_OK);
        dc_object_id stored = dc_null_id();
        EXPECT_EQ(dc_store_obj(object, 0, &stored, nullptr, nullptr), DC_OK);
        // The version word is set to 0, so that the text can be compared with the members of a
        // result.
        return id_text(dc_id_with_word(stored, 0));
    };
    ASSERT_EQ(dc_start_writing(0), DC_OK);
    // The pair of b and "c" is the trap: its text is greater than "b", but it belongs to another
    // id and must not be found by the ranges below.
    const std::string ab = pair(a, "b"), ad = pair(a, "d"), bc = pair(b, "c"), aa = pair(a, "a");
    ASSERT_EQ(dc_commit(), DC_OK);

    const struct {
        int comparison;
        std::set<std::string> found;
    } cases[] = {{DC_SELECT_GREATER, {ad}}, {DC_SELECT_GREATER_OR_EQUAL, {ab, ad}},
                 {DC_SELECT_LESS, {aa}},    {DC_SELECT_LESS_OR_EQUAL, {aa, ab}},
                 {DC_SELECT_EQUAL, {ab}},   {DC_SELECT_BEGINS_WITH, {ab}}};
    // With the id a fixed, greater than "b" leaves "d", and less than "b" leaves "a".
    for (const auto& c : cases) {
        dc_obj_handle query = 0;
        ASSERT_EQ(dc_create(&class_39, &query), DC_OK);
        // The AND in the operator of the id joins it to the text term that follows, which is what
        // makes the two one composite term.
        const std::uint32_t first = DC_SELECT_OPERATOR(DC_SELECT_EQUAL, DC_SELECT_AND);
        const std::uint32_t second = DC_SELECT_OPERATOR(c.comparison, 0);
        ASSERT_EQ(dc_put_attr(query, &composite_id, &a, sizeof a), DC_OK);
        ASSERT_EQ(dc_put_attr(query, &operator_item, &first, 4), DC_OK);
        ASSERT_EQ(dc_put_attr(query, &text, "b", 1), DC_OK);
        ASSERT_EQ(dc_put_attr(query, &operator_item, &second, 4), DC_OK);
        ASSERT_EQ(dc_exe_make_cmd(query, DC_MODE_SELECT), DC_OK);
        dc_set_handle result = 0;
        ASSERT_EQ(dc_set_select_context(nullptr, 0, &result), DC_OK);
        ASSERT_EQ(dc_start_reading(), DC_OK);
        ASSERT_EQ(dc_execute_cmd(query, nullptr, nullptr), DC_OK);
        ASSERT_EQ(dc_end_reading(), DC_OK);
        // The set is read after the transaction has ended, so it does not depend on it.
        EXPECT_EQ(members_of(result), c.found) << c.comparison;
        dc_set_delete(&result);
        dc_drop(&query);
    }
}

}  // namespace
}  // namespace qv::test
