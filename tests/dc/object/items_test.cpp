#include <gtest/gtest.h>
#include <random>

#include "dc/object/values.h"
#include "support/hex.h"

namespace qv::dc {
namespace {

using test::from_hex;
using test::to_hex;

class items : public testing::Test {
protected:
    items() { dc_items_alloc(buffer, 256); }

    dc_item_buffer buffer;
    dc_item_cursor at = dc_cursor_first(buffer);
};

TEST_F(items, store_each_type_of_value) {
    const struct {
        dc_attr_type type;
        int rule_length;
        const char *given, *stored, *read;
    } cases[] = {
        {0, 8, "'abc'", "00 08 00 09 01 'abc'", "'abc'"},
        {1, 8, "'abc'", "00 08 00 09 02 'abc'", "'abc'"},
        {2, 8, "", "00 05 00 09 03", ""},
        {3, 4, "13 5e 0a 15 ff", "00 09 00 09 04 13 5e 0a 15", "13 5e 0a 15"},
        {4, 2, "0e 05", "00 07 00 09 05 0e 05", "0e 05"},
        {6, 6, "13 5e", "00 0b 00 09 07 13 5e 00 00 00 00", "13 5e 00 00 00 00"},
        {7, 1, "63", "00 06 00 09 08 63", "63"},
        {8, 1, "81", "00 06 00 09 09 81", "81"},
        {8, 2, "04 03 02 01", "00 07 00 09 09 03 04", "04 03 00 00"},
        {8, 3, "04 03 02 01", "00 08 00 09 09 02 03 04", "04 03 02 00"},
        {8, 4, "04 03 02 f1", "00 09 00 09 09 f1 02 03 04", "04 03 02 f1"},
        {9, 3, "00 01 02", "00 08 00 09 0a 00 01 02", "00 01 02"},
        {10, 16, "08 00 00 00 00 21 01 02 03 04 00 01 'leftover'",
         "00 15 00 09 0b 00 21 01 02 03 04 00 01 00 00 00 00 00 00 00 00",
         "08 00 00 00 00 21 01 02 03 04 00 01 00 00 00 00 00 00 00 00"},
        {11, 3, "01 02", "00 08 00 09 0c 01 02 00", "01 02 00 00"},
        {12, 67, "'r'", "00 06 00 09 0d 'r'", "'r'"},
    };
    for (const auto& value : cases) {
        SCOPED_TRACE(value.stored);
        const def_type type{value.type, 0, value.rule_length, 0};
        const byte_vector given = from_hex(value.given), expected = from_hex(value.read);
        dc_items_empty(buffer);
        ASSERT_EQ(dc_item_add_value(at, type, given.data(), int(given.size()), 9), DC_OK);
        EXPECT_EQ(to_hex(buffer.items()), to_hex(from_hex(value.stored)));

        // A buffer that is one byte short is left alone, and an exact one gets no NUL.
        byte_vector read(expected.size() + 1, 0xEE), wanted = read;
        std::int32_t length = int(expected.size()) - 1;
        if (length >= 0) {
            EXPECT_EQ(dc_item_get_value(at, type, read.data(), &length), DC_ERR_DECODE);
            EXPECT_EQ(read, wanted);
        }
        length = int(expected.size());
        EXPECT_EQ(dc_item_get_value(at, type, read.data(), &length), DC_OK);
        copy_bytes(wanted.data(), expected);
        EXPECT_EQ(read, wanted);
        EXPECT_EQ(length, int(expected.size()));
    }
}

TEST_F(items, stay_as_they_were_when_a_value_is_refused) {
    const byte_vector value(40000);
    const dc_object_id too_long{17};
    ASSERT_EQ(dc_item_add_value(at, {0, 0, 8}, "ab", 2, 9), DC_OK);
    const struct {
        def_type type;
        const void* value;
        int length;
        dc_error error;
    } cases[] = {
        {{5, 0, 8}, value.data(), 1, 268},    {{13, 0, 8}, value.data(), 1, 268},
        {{0, 0, 8}, value.data(), 9, 268},    {{0, 0, 8}, value.data(), -1, 268},
        {{8, 0, 5}, value.data(), 4, 268},    {id_type, &too_long, 20, 268},
        {raw_type, value.data(), 32500, 261},
    };
    for (const auto& bad : cases) {
        EXPECT_EQ(dc_item_add_value(at, bad.type, bad.value, bad.length, 9), bad.error);
        EXPECT_EQ(dc_item_set_value(at, bad.type, bad.value, bad.length), bad.error);
        EXPECT_EQ(to_hex(buffer.items()), "00 07 00 09 01 61 62");
    }
}

TEST_F(items, live_in_whole_steps_up_to_the_largest_body) {
    EXPECT_EQ(to_hex(buffer.record().first(2)), "00 08");
    EXPECT_FALSE(at.valid());
    dc_item_insert(at, 300, 9, 1);
    EXPECT_EQ(buffer.allocated, 512u);
    dc_item_delete(at);
    EXPECT_EQ(buffer.allocated, 512u);
    EXPECT_FALSE(dc_item_insert(at, 32500, 9, 1));
    EXPECT_TRUE(dc_item_insert(at, 32499, 9, 1));
    EXPECT_FALSE(dc_items_reserve_total(buffer, 8));
    dc_item_delete(at);
    EXPECT_EQ(buffer.allocated, 256u);

    dc_items_alloc(buffer, 256, false);
    EXPECT_FALSE(dc_item_insert(at, 244, 9, 1));
    EXPECT_TRUE(dc_item_insert(at, 243, 9, 1));
}

TEST_F(items, are_edited_like_a_list) {
    std::vector<byte_vector> model;
    std::mt19937 random(8);
    for (int step = 0; step < 3000; ++step) {
        std::size_t place = random() % (model.size() + 1);
        const byte_vector value(random() % 700, std::uint8_t(step));
        at = dc_cursor_skip(dc_cursor_first(buffer), int(place));
        const unsigned edit = place == model.size() ? 0 : random() % 5;
        if (edit < 2 && dc_item_insert(at, value.size(), 9, 10, edit == 0)) {
            copy_bytes(dc_item_value(at).data(), value);
            model.insert(model.begin() + place + edit, value);
        } else if (edit == 2 && !dc_item_set_value(at, raw_type, value.data(), int(value.size()))) {
            model[place] = value;
        } else if (edit > 2) {
            dc_item_delete(at);
            model.erase(model.begin() + place);
        }

        byte_vector expected;
        for (const byte_vector& item : model) {
            append(expected, bytes_of(dc_item_header{std::uint16_t(5 + item.size()), 9, 10}));
            append(expected, item);
        }
        ASSERT_EQ(bytes_text(buffer.items()), bytes_text(expected)) << step;
    }
}

TEST(records, are_located_by_offset) {
    const byte_vector run = from_hex("00 03 'a' 00 04 'bc'");
    const auto locate = [](byte_view records, std::size_t offset) {
        std::size_t start = 99;
        const auto place = dc_records_locate(records, offset, start);
        return std::pair(int(place), int(start));
    };
    EXPECT_EQ(locate({}, 0), std::pair(1, 0));
    EXPECT_EQ(locate(run, 2), std::pair(2, 0));
    EXPECT_EQ(locate(run, 3), std::pair(0, 3));
    EXPECT_EQ(locate(run, 9), std::pair(0, 7));
    EXPECT_EQ(locate(byte_view(run).first(6), 9).first, 2);
    EXPECT_EQ(locate(from_hex("00 02 00 00"), 9).first, 2);
}

}  // namespace
}  // namespace qv::dc
