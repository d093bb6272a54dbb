/*
 * Pins down the byte order of records and the width of text fields in memory, and that whatever
 * does not fit is reported and writes nothing past the end.
 */
#include "base/bytes.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "support/hex.h"

using namespace qv;

namespace {

struct sample {
    be16 a;
    le32 b;
    be32 c;
};

TEST(bytes, records_keep_their_byte_order_and_nothing_passes_the_end) {
    std::uint8_t buffer[11] = {};
    byte_writer out(buffer);
    out.write(sample{0x0102, 0x03040506, 0x0708090A});
    // The sample takes 10 of the 11 bytes. These 2 no longer fit, and the last byte stays 0 rather
    // than taking half of them.
    out.write(be16(0xFFFF));
    EXPECT_FALSE(out.ok());
    EXPECT_EQ(test::to_hex(buffer), "01 02 06 05 04 03 07 08 09 0a 00");

    byte_reader in(buffer);
    EXPECT_EQ(in.read<sample>().c, 0x0708090Au);
    EXPECT_TRUE(in.ok());
    EXPECT_EQ(in.read<be16>(), 0);
    EXPECT_TRUE(in.take(1).empty());
    EXPECT_FALSE(in.ok());
}

TEST(text, fields_are_cut_to_their_width_and_say_so) {
    char field[4];
    // set_field keeps the last of the 4 bytes for a terminator, while fill_field may use them all.
    EXPECT_FALSE(set_field(field, "abcd"));
    EXPECT_EQ(field_text(field), "abc");
    EXPECT_TRUE(fill_field(field, "abcd"));
    EXPECT_EQ(field_text(field), "abcd");
    EXPECT_TRUE(set_field(field, "a"));
    EXPECT_EQ(test::to_hex(bytes_of(field)), "61 00 00 00");
    EXPECT_EQ(format("%300d", 7), std::string(299, ' ') + '7');
}

}  // namespace
