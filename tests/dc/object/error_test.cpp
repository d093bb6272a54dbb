#include <gmock/gmock.h>

#include "dc/object/error.h"

namespace qv::dc {
namespace {

TEST(dc_errors, become_status_words_with_their_details) {
    EXPECT_EQ(qv_rc_from_dc_rc(0), 0);
    EXPECT_EQ(qv_rc_from_dc_rc(263), 13);
    EXPECT_EQ(qv_rc_from_dc_rc(4), 18);
    EXPECT_EQ(qv_rc_from_dc_rc(265), 265 * 65536 + 1);
    EXPECT_EQ(qv_rc_from_dc_rc(index_failed(-12)), 1792 * 65536 + 1);
    EXPECT_EQ(qv_rc_from_dc_rc(file_failed(5)), 5 * 65536 + 3);
    EXPECT_EQ(qv_rc_from_dc_rc(application_failed(-2)), -2 * 65536 + 7);
    EXPECT_EQ(qv_rc_from_dc_rc(store_failed(-101)), -101 * 65536 + 1);
    EXPECT_EQ(qv_rc_from_dc_rc(store_failed(-10)), -10 * 65536 + 3);
}

TEST(dc_errors, are_remembered_until_a_call_succeeds) {
    static int heard = 0;
    dc_init();
    errors().hook = [] { ++heard; };
    EXPECT_EQ(passed_on(file_failed(5)), DC_ERR_FILE);
    EXPECT_THAT(errors().last, testing::FieldsAre(1280, 0, 2));
    partner_reported(5122);
    EXPECT_THAT(errors().last, testing::FieldsAre(1024, 0x1000, 1026));
    EXPECT_EQ(heard, 2);

    dc_init();
    EXPECT_EQ(dc_error_detail_of(DC_CLASS_LOCAL), 0);
    EXPECT_EQ(dc_error_detail_of(DC_CLASS_FILE), 5);
}

TEST(dc_errors, are_traced_within_their_marker) {
    static char marker[] = "l.........!";
    dc_trace(marker, 224, 264, 9);
    EXPECT_STREQ(marker, "l224:108  !");
    dc_trace(marker, 224, -101, 9);
    EXPECT_STREQ(marker, "l224:fffff!");
}

}  // namespace
}  // namespace qv::dc
