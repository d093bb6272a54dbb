// The conversion tables against the host's own, and the conversions that compose letters.
#include <iconv.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>

#include <gmock/gmock.h>

#include <quillmarsh/dc_charset.h>
#include <quillmarsh/os.h>

#include "platform/segment.h"
#include "support/machine.h"
#include "support/process.h"

namespace {

// The character of a byte in a code page, by the host.
std::optional<char32_t> character_of(const char* code_page, std::uint8_t byte) {
    iconv_t convert = iconv_open("UTF-32LE", code_page);
    char in[1] = {char(byte)};
    char32_t out = 0;
    char* from = in;
    char* to = reinterpret_cast<char*>(&out);
    std::size_t left = 1, room = sizeof out;
    const std::size_t done = iconv(convert, &from, &left, &to, &room);
    iconv_close(convert);
    if (done == std::size_t(-1) || room != 0)
        return std::nullopt;
    return out;
}

bool is_letter(char32_t c) {
    return (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7) || c == 0x192 || c == 0x160 ||
           c == 0x161 || c == 0x178 || c == 0x152 || c == 0x153 || c == 0x17D || c == 0x17E ||
           c == 0x131;
}

std::map<char32_t, std::uint8_t> letters_of(const char* code_page) {
    std::map<char32_t, std::uint8_t> letters;
    for (int b = 0x80; b < 0x100; ++b)
        if (const auto c = character_of(code_page, std::uint8_t(b)); c && is_letter(*c))
            letters[*c] = std::uint8_t(b);
    return letters;
}

std::uint8_t converted(void (*convert)(const char*, char*), std::uint8_t byte) {
    const char in[2] = {char(byte), 0};
    char out[4] = {};
    convert(in, out);
    return std::uint8_t(out[0]);
}

TEST(charset, code_pages_850_and_1252_agree_with_the_host_for_every_common_letter) {
    const auto in_850 = letters_of("CP850"), in_1252 = letters_of("CP1252");
    int common = 0;
    for (const auto& [c, b850] : in_850) {
        const auto there = in_1252.find(c);
        if (there == in_1252.end())
            continue;
        ++common;
        EXPECT_EQ(converted(dc_conv_850_1252, b850), there->second) << std::hex << std::uint32_t(c);
        EXPECT_EQ(converted(dc_conv_1252_850, there->second), b850) << std::hex << std::uint32_t(c);
    }
    EXPECT_GE(common, 50);
}

// Except eth and thorn, which the index entries have always kept as they are.
TEST(charset, the_fold_takes_each_letter_of_850_to_its_upper_case) {
    const auto in_850 = letters_of("CP850");
    for (const auto& [c, b] : in_850) {
        if (c < 0xE0 || c > 0xFE || c == 0xF7 || c == 0xF0 || c == 0xFE)
            continue;
        const auto upper = in_850.find(c - 0x20);
        std::uint8_t folded = 0;
        dc_fold(&b, &folded, 1);
        EXPECT_EQ(folded, upper == in_850.end() ? b : upper->second)
            << std::hex << std::uint32_t(c);
    }
    char text[] = "stra\xe1"
                  "e 12";
    dc_fold(text, text, 9);
    EXPECT_STREQ(text, "STRA\xe1"
                       "E 12");
}

TEST(charset, t61_composes_and_decomposes_letters) {
    const struct {
        void (*convert)(const char*, char*);
        std::string in, out;
    } cases[] = {
        {dc_conv_t61_850,
         "\xc8"
         "a",
         "\x84"},
        {dc_conv_t61_1252,
         "\xc8"
         "a",
         "\xe4"},
        {dc_conv_t61_850, "\xc2 x",
         "\xef"
         "x"},
        {dc_conv_t61_850, "\xc2", "\xef"},
        {dc_conv_t61_850, "\xc3q", "q"},
        {dc_conv_850_t61, "\x84",
         "\xc8"
         "a"},
        {dc_conv_1252_t61, "\xe9t\xe9",
         "\xc2"
         "et\xc2"
         "e"},
        {dc_conv_850_t61, "$\x7f", "\xa4?"},
    };
    for (const auto& c : cases) {
        char out[32] = {};
        c.convert(c.in.c_str(), out);
        EXPECT_EQ(std::string(out), c.out) << c.in;
    }
}

TEST(charset, the_shared_tables_hold_for_every_process) {
    std::uint8_t wide = 0;
    const std::uint8_t high = 0xE4;
    dc_conv_widen(&high, &wide, 1);
    EXPECT_EQ(wide, '-');
    dc_conv_set_pair(0x7B, 0x84);
    dc_fold_set('x', 'y');
    qv::test::process other([] {
        std::uint8_t b = 0x7B, out = 0;
        dc_conv_widen(&b, &out, 1);
        EXPECT_EQ(out, 0x84);
        b = 0x84;
        dc_conv_narrow(&b, &out, 1);
        EXPECT_EQ(out, 0x7B);
        b = 'x';
        dc_fold(&b, &out, 1);
        EXPECT_EQ(out, 'y');
    });
    EXPECT_EQ(other.wait(), 0);
}

// The second variant keeps its own pair of tables in the segment, next to the first one's.
TEST(charset, the_second_variant_converts_through_its_own_tables) {
    dc_conv_tables();
    const auto* const segment = static_cast<const std::uint8_t*>(OS_get_segment("convert.tab"));
    ASSERT_NE(segment, nullptr);
    constexpr int widen_2 = 392, narrow_2 = 524;

    const std::uint8_t text[] = {'A', 0x7C, 0x94, 0xFF};
    std::uint8_t out[4] = {};
    dc_conv2_widen(text, out, 4);
    EXPECT_EQ(std::string(out, out + 4), "A|--");
    EXPECT_EQ(dc_conv2_narrow(text, out, 4), 4);
    EXPECT_EQ(std::string(out, out + 4), "A|--");

    dc_conv2_set_pair(0x7C, 0x94);
    dc_conv2_set_pair(0x80, 0xFF);
    dc_conv2_widen(text, out, 4);
    EXPECT_EQ(std::string(out, out + 4), "A\x94--");
    EXPECT_EQ(dc_conv2_narrow(text, out, 3), 3);
    EXPECT_EQ(std::string(out, out + 3), "A||");
    EXPECT_EQ(std::pair(segment[widen_2 + 0x7C], segment[narrow_2 + 0x94]),
              std::pair(std::uint8_t(0x94), std::uint8_t(0x7C)));
    EXPECT_EQ(segment[narrow_2 + 0xFF], '-');

    std::uint8_t first = 0;
    dc_conv_widen(&text[1], &first, 1);
    EXPECT_EQ(first, 0x7C);
}

// As a maker that is killed between making the segment and writing its tables leaves them, while
// another process holds the segment.
TEST(charset, tables_that_their_maker_left_unwritten_are_written_again) {
    qv::test::process maker([] {
        ASSERT_NE(OS_create_segment("convert.tab", 1040), nullptr);
        qv::test::tell_parent("made");
        qv::test::hear_parent();
    });
    ASSERT_EQ(maker.receive(), "made");
    ASSERT_NE(OS_get_segment("convert.tab"), nullptr);
    maker.kill();

    const std::uint8_t text[] = {'a', 0x84, 0x7B};
    std::uint8_t out[3] = {};
    dc_fold(text, out, 2);
    dc_conv_narrow(&text[1], &out[2], 1);
    EXPECT_EQ(std::string(out, out + 3), "A\x8e{");
}

TEST(charset, a_process_that_can_neither_find_nor_make_the_tables_ends) {
    const qv::test::machine other = qv::test::new_machine("OTHER");
    std::ofstream(qv::platform::named_object_folder(other.folder())) << "in the way";
    qv::test::process attaching({.on = &other}, [] {
        dc_conv_tables();
        return 7;
    });
    EXPECT_EQ(attaching.wait(), 1);
    EXPECT_THAT(other.read("C:/qv.log"),
                testing::HasSubstr("convert:create_segment failed: exiting"));
}

}  // namespace
