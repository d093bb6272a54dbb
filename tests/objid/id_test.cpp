#include <string>

#include <gtest/gtest.h>
#include <quillmarsh/objst.h>

#include "support/hex.h"

namespace qv::objid {
namespace {

// Class 17, number 0x141, version 2.
const std::string local = "0011410100000002";

dc_object_id id_of(const std::string& digits) {
    return dc_id_from_hex(digits.c_str());
}

std::string text_of(const dc_object_id& id) {
    char text[DC_ID_TEXT_SIZE];
    return dc_id_to_hex(id, text, sizeof text) == 0 ? text : "refused";
}

TEST(object_id, fields_lie_where_stored_ids_have_them) {
    dc_object_id id = id_of(local);
    EXPECT_EQ(dc_id_code(id), 17);
    EXPECT_EQ(dc_id_word(id), 2u);
    EXPECT_EQ(dc_id_bytes_word(dc_id_with_word(id, 0x1abcd).bytes), 0xabcdu);
    dc_id_set_code(&id, 0x102);
    EXPECT_EQ(text_of(dc_id_without_word(id)), "0102410100000000");
    EXPECT_EQ(text_of(dc_type_id(95)), "005F000000000000");

    EXPECT_FALSE(dc_id_is_null(id));
    EXPECT_TRUE(dc_id_is_null(dc_type_id(95)));
    id.length = 0;
    EXPECT_TRUE(dc_id_is_null(id));
}

TEST(object_id, expands_up_to_the_first_zero_part_and_compresses_from_the_end) {
    EXPECT_EQ(text_of(dc_id_expanded(id_of(local))), local);
    dc_object_id bare = id_of(local);
    bare.length = 6;
    EXPECT_EQ(text_of(dc_id_expanded(bare)), "0011410100000000");

    dc_set_local_context(4, 0, 0x202, 0x101);
    EXPECT_EQ(text_of(dc_id_expanded(id_of(local))), local + "010202");

    const dc_environment environment{.part4 = 4, .part3 = 3, .part2 = 2, .part1 = 1};
    dc_set_environment(0, 0, &environment, nullptr);
    EXPECT_EQ(text_of(dc_id_expanded_clear(id_of(local + "09"))), "001141010000000009000200030004");
    const std::pair<const char*, const char*> compressions[] = {
        {"01000200030004", ""},
        {"09000200030004", "09"},
        {"01000200090004", "0100020009"},
        {"01000200030009", "01000200030009"},
        {"0100020003000400", "0100020003000400"}};
    for (const auto& [parts, left] : compressions) {
        const dc_object_id compressed = dc_id_compressed(id_of(local + parts));
        EXPECT_EQ(test::to_hex(bytes_of(compressed)), test::to_hex(bytes_of(id_of(local + left))));
    }

    dc_set_local_context(0x10004, 3, 2, 1);
    EXPECT_EQ(dc_id_compressed(id_of(local + "01000200030004")).length, 15);
}

TEST(object_id, only_zero_and_levels_with_the_trace_bit_are_taken) {
    dc_set_environment(9, 0, nullptr, nullptr);
    EXPECT_EQ(dc_trace_level(7), 9);
    EXPECT_EQ(dc_trace_level(0), 0);
}

TEST(object_id, from_bytes_trims_whole_zero_parts) {
    const std::pair<const char*, int> cases[] = {{"0000000000000000", 8},
                                                 {"0000010000000000", 11},
                                                 {"0000000000000001", 16},
                                                 {"00000000", 12},
                                                 {"010000", 9},
                                                 {"000000000000000000", 0}};
    for (const auto& [parts, length] : cases) {
        const byte_vector bytes = test::from_hex(local + parts);
        dc_object_id id;
        dc_id_from_bytes(&id, bytes.data(), int(bytes.size()));
        EXPECT_EQ(id.length, length) << parts;
    }
}

TEST(object_id, comparison_ignores_lengths_and_what_lies_beyond_them) {
    dc_object_id with_rubbish = id_of(local + "77");
    with_rubbish.length = DC_ID_LOCAL_LENGTH;
    EXPECT_EQ(dc_id_compare(with_rubbish, id_of(local + "0000000000000000")), DC_ID_EQUAL);
    EXPECT_EQ(dc_id_compare(id_of(local), dc_id_with_word(with_rubbish, 3)), DC_ID_OTHER_VERSION);
    EXPECT_EQ(dc_id_compare(id_of(local), id_of("001141010000000301")), DC_ID_DIFFERENT);
    EXPECT_EQ(dc_id_compare(id_of(local), id_of("0011410100010002")), DC_ID_DIFFERENT);
}

TEST(object_id, impossible_lengths_and_malformed_texts_stay_in_bounds) {
    for (const int length : {17, 1 << 30, -1}) {
        dc_object_id id = id_of(local);
        id.length = length;
        EXPECT_EQ(text_of(id), "refused");
        EXPECT_EQ(dc_id_compress(&id), length);
        EXPECT_EQ(dc_id_expanded(id).length, length);
        EXPECT_EQ(dc_id_compare(id, id_of(local)), DC_ID_EQUAL);
    }
    char text[32] = "untouched";
    EXPECT_EQ(dc_id_to_hex(id_of(local + local), text, sizeof text), 1);
    EXPECT_STREQ(text, "untouched");

    EXPECT_EQ(id_of(local + local + "0").length, 0);
    EXPECT_EQ(text_of(id_of("AB3")), "AB30");
    EXPECT_EQ(id_of(std::string(31, '\xff')).length, 16);
}

TEST(attachment_names, follow_the_class_the_bucket_and_the_location) {
    const auto name = [](int per_class, int kind, const std::string& id, int variant = 0) {
        char text[2 + DC_ATTM_NAME_SIZE];
        EXPECT_EQ(dc_attm_file_path(per_class, kind, 100, "s/", id_of(id), 127, variant, text), 0);
        return std::string(text);
    };
    const std::string remote = local + "0A000B000C000D";
    EXPECT_EQ(name(1, DC_ATTM_DIRECTORY, local), "s/a15_0.11/");
    EXPECT_EQ(name(0, DC_ATTM_STEM, local), "s/att21/141");
    EXPECT_EQ(name(1, DC_ATTM_FILE, remote, 1), "s/ag15_0.11/000d000c/000b000a/141.7fy");
    EXPECT_EQ(name(0, DC_ATTM_FILE, local + "0A"), "s/att_GLO/00000000/0000000a/141.7fx");
    EXPECT_EQ(name(0, DC_ATTM_DIRECTORY, remote + "0E"), "s/att_GLO/00000000/00000000/");

    char text[DC_ATTM_NAME_SIZE] = "untouched";
    EXPECT_EQ(dc_attm_file_path(1, DC_ATTM_FILE, 64, "", id_of(local), 128, 0, text),
              OBJST_ERR_ATTACHMENT_NUMBER);
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(dc_attm_dir_name(0, 64, "", id_of(local), text), 5);
}

}  // namespace
}  // namespace qv::objid
