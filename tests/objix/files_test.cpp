// Creating and opening, and the bytes of the two files.
#include <ctime>
#include <list>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <quillmarsh/commo.h>

#include "fixture.h"
#include "objix/trace_line.h"
#include "support/hex.h"
#include "support/machine.h"

namespace qv::test {
namespace {

// substr cuts at the end of the file, so a size of 5000 takes the rest of these small files, and
// the comparison then pins their length too.
std::string hex_of(const std::string& path, std::size_t offset, std::size_t size) {
    return to_hex(text_bytes(this_machine().read(path).substr(offset, size)));
}

std::string golden(std::string_view hex, std::size_t padded_to = 0) {
    byte_vector bytes = from_hex(hex);
    // Fills up with zero bytes and never cuts: 44332211 padded to 972 gives four bytes and 968
    // zeros.
    bytes.resize(std::max(bytes.size(), padded_to));
    return to_hex(bytes);
}

TEST(objix_create, checks_each_parameter_at_its_limits) {
    // The rows give -30 for a ramkey_length of 0 or 65, -31 for a containersize outside 106 to
    // 0x7fff, -32 for a data_segment_size of 59 or 0x10000, -33 for a ramkey_maxcnt of 2 or
    // 0x7fffffff, and -51 for key or data lengths out of range or in the wrong order.
    const std::pair<objix_parameters, objix_error> cases[] = {
        {{64, 3, 106, 240, 1, 10, 1, 10}, OBJIX_OK},
        {{20, 100000, 0x7fff, 0xffff, 4, 30000, 4, 4}, OBJIX_OK},
        {{0, 3, 106, 240, 1, 10, 1, 10}, -30},
        {{65, 3, 106, 240, 1, 10, 1, 10}, -30},
        {{4, 3, 106, 60, 0, 10, 1, 10}, -51},
        {{4, 3, 106, 60, 1, 10, 11, 10}, -51},
        {{4, 3, 106, 60, 1, 30001, 1, 10}, -51},
        {{4, 3, 105, 60, 1, 10, 1, 10}, -31},
        {{4, 3, 0x8000, 60, 1, 10, 1, 10}, -31},
        {{4, 3, 106, 59, 1, 10, 1, 10}, -32},
        {{4, 3, 106, 0x10000, 1, 10, 1, 10}, -32},
        {{4, 2, 106, 60, 1, 10, 1, 10}, -33},
        {{4, 0x7fffffff, 106, 60, 1, 10, 1, 10}, -33},
    };
    for (const auto& [parameters, expected] : cases) {
        database db({.parameters = parameters});
        EXPECT_EQ(db.create(), expected);
        // A refused create must leave nothing that can be opened.
        EXPECT_EQ(db.open(), expected == OBJIX_OK ? OBJIX_OK : OBJIX_ERR_SHORT_READ);
    }

    const database too_long({.name = std::string(121, 'n')});
    EXPECT_EQ(too_long.create(), OBJIX_ERR_NAME_TOO_LONG);
    EXPECT_FALSE(this_machine().exists(too_long.segment_path()));
}

TEST(objix_files, have_their_exact_layout) {
    database db({.parameters = {2, 3, 128, 54, 2, 8, 10, 20}});
    const auto before = std::uint32_t(std::time(nullptr));
    ASSERT_EQ(db.create(0x11223344), OBJIX_OK);
    // The eight parameters come first, four bytes each with the low byte first: 128 is 80000000
    // and 54 is 36000000.
    EXPECT_EQ(hex_of(db.data_path(), 0, 48),
              golden("02000000 03000000 80000000 36000000 02000000 08000000 0a000000 14000000"
                     "14000000 23d1bc7a 02000000 0a000000"));
    // The time depends on the clock, so its four bytes are left out of the exact comparisons,
    // which stop at 48 and go on at 52.
    EXPECT_GE(word_at(db.data_path(), time_offset), before);
    // 52 + 972 = 1024, the whole header; after the identifier it holds zeros.
    EXPECT_EQ(hex_of(db.data_path(), 52, 5000), golden("44332211", 972));
    EXPECT_EQ(this_machine().read(db.segment_path()), "");

    ASSERT_EQ(db.open(), OBJIX_OK);
    ASSERT_EQ(db.put("xyz", "0123456789"), OBJIX_OK);
    // 0x28 is 40, the changed state. It has to be in the file while the database is still open, or
    // a crash at this point would leave a header that claims to be saved.
    EXPECT_EQ(hex_of(db.data_path(), status_offset, 8), golden("28000000 00000000"));
    ASSERT_EQ(db.put("abc", "9876543210"), OBJIX_OK);
    ASSERT_EQ(db.close(), OBJIX_OK);

    EXPECT_EQ(word_at(db.data_path(), status_offset), 30u);
    // Records stay in the order they came, while the offsets before them follow the keys. 'xyz'
    // starts at 0x2c = 44, after 24 + 20 bytes of words, and takes 4 + 4 + 3 + 10 = 21. So 'abc'
    // starts at 0x41 = 65, is listed first, and ends at 0x56 = 86. Zeros fill the container up to
    // 128.
    EXPECT_EQ(hex_of(db.data_path(), 1024, 5000),
              golden("01000000 56000000 00000000 02000000 00000000 00000000"
                     "41000000 2c000000 00000000 00000000 00000000"
                     "03000000 0a000000 'xyz' '0123456789' 03000000 0a000000 'abc' '9876543210'",
                     128));
    EXPECT_EQ(hex_of(db.segment_path(), 0, 8), golden("9f8b0147 02000000"));
    // The same time in both files ties them to one save.
    EXPECT_EQ(word_at(db.segment_path(), 8), word_at(db.data_path(), time_offset));
    EXPECT_EQ(hex_of(db.segment_path(), 12, 224),
              golden("01000000 15000000 d8000000 01000000 00000000 01000000 02000000", 224));
    // The databases hold the users' passwords.
    for (const std::string& path : {db.data_path(), db.segment_path()})
        EXPECT_EQ(std::filesystem::status(this_machine().host(path)).permissions(),
                  std::filesystem::perms(0600))
            << path;
    // 21 bytes come before one data segment of 54, the size given above. 'ab' is 'abc' cut to the
    // ramkey_length of 2.
    EXPECT_EQ(hex_of(db.segment_path(), 236, 5000),
              golden("01000000 03000000 01000000 03000000 'ab' 000000"
                     "01000000 56000000 03000000 'ab'",
                     21 + 54));
}

TEST(objix_open, raises_the_offer_and_tells_what_it_opened) {
    const database files;
    ASSERT_EQ(files.create(7), OBJIX_OK);
    objix_handle handle = nullptr;
    std::int32_t memory = 0;
    const auto open = [&](std::uint32_t identifier) {
        return OBJIX_open_first(&handle, "C:\\", "db.dat", "C:/", "db.seg", identifier,
                                OBJIX_compare_keys, OBJIX_copy_key, "db", &memory, 0);
    };
    // A refused open must leave handle null, or the next call would get OBJIX_ERR_HANDLE_NOT_NULL.
    EXPECT_EQ(open(8), OBJIX_ERR_IDENTIFIER);
    ASSERT_EQ(open(7), OBJIX_OK);
    // The offer of 0 is raised to the need. 19 * 2000 / 120 is 316 in whole numbers, so the sum is
    // 1432 + 23 * 317 + 120 + 1200 = 10043; 1432 is the 432 bytes before the user area plus its
    // 1000.
    EXPECT_EQ(memory, 1432 + 23 * (19 * 2000 / 120 + 1) + 120 + 3 * 400);
    EXPECT_EQ(open(7), OBJIX_ERR_HANDLE_NOT_NULL);
    EXPECT_EQ(database({.kind = sharing::shared}).open(), OBJIX_ERR_CREATE_SEGMENT);
    EXPECT_EQ(database().open(), OS_ERR_SHARING_VIOLATION);

    char data_path[OBJIX_PATH_SIZE], segment_path[OBJIX_PATH_SIZE];
    objix_parameters parameters;
    ASSERT_EQ(OBJIX_get_names(handle, data_path, segment_path), OBJIX_OK);
    ASSERT_EQ(OBJIX_get_parameters(handle, &parameters), OBJIX_OK);
    EXPECT_STREQ(data_path, "C:\\db.dat");
    EXPECT_STREQ(segment_path, "C:/db.seg");
    EXPECT_EQ(to_hex(bytes_of(parameters)), to_hex(bytes_of(tiny)));

    auto* state = static_cast<std::uint8_t*>(OS_get_segment("db"));
    ASSERT_NE(state, nullptr);
    *static_cast<std::uint8_t*>(OBJIX_user_area(handle, 1000)) = 99;
    // The number given to OBJIX_user_area is a size, not an offset: with 1000 the byte still lands
    // at 432, where the area starts, and 1001 is more than there is.
    EXPECT_EQ(state[432], 99);
    EXPECT_EQ(OBJIX_user_area(handle, 1001), nullptr);
    OS_free_segment(state);

    EXPECT_EQ(OBJIX_close_last(handle), OBJIX_OK);
    EXPECT_EQ(OBJIX_save(handle), OBJIX_ERR_HANDLE);
    EXPECT_EQ(OBJIX_save(nullptr), OBJIX_ERR_HANDLE);
    EXPECT_EQ(database().join(), OBJIX_ERR_GET_SEGMENT);
}

TEST(objix_open, allows_32_at_a_time) {
    std::list<database> open;
    ASSERT_EQ(open.emplace_back(database_plan{.kind = sharing::shared}).start(), OBJIX_OK);
    // Temporary databases can share a name because they make no file before they overflow. One
    // shared and 31 temporary ones fill the 32 places, which then run out for first and later
    // openers alike.
    while (open.size() < 32)
        ASSERT_EQ(open.emplace_back(database_plan{.kind = sharing::temporary}).open(), OBJIX_OK);
    EXPECT_EQ(database().join(), OBJIX_ERR_TOO_MANY_OPENS);
    EXPECT_EQ(database().open(), OBJIX_ERR_TOO_MANY_FIRST_OPENS);
    open.pop_back();
    EXPECT_EQ(database().join(), OBJIX_OK);
}

TEST(objix_open, refuses_a_segment_file_of_another_save_in_the_same_second) {
    database db;
    ASSERT_EQ(db.start(1), OBJIX_OK);
    ASSERT_EQ(OBJIX_save(db.handle), OBJIX_OK);
    const std::string earlier = this_machine().read(db.segment_path());
    ASSERT_EQ(db.put("more", "data"), OBJIX_OK);
    ASSERT_EQ(db.close(), OBJIX_OK);
    // Both saves may fall in one second and carry the same time, so the time alone can't tell that
    // this segment file belongs to the earlier one.
    this_machine().write(db.segment_path(), earlier);
    EXPECT_EQ(db.open(), OBJIX_ERR_RECOVERY_NEEDED);
    EXPECT_EQ(db.handle, nullptr);
}

TEST(objix_temporary, has_a_file_only_from_the_overflow_to_the_close) {
    objix_handle shared = nullptr;
    std::int32_t memory = 0;
    EXPECT_EQ(OBJIX_open_tmp(&shared, "C:\\", "t.dat", "C:\\", "t.seg", tiny.ramkey_length,
                             tiny.ramkey_maxcnt, tiny.containersize, tiny.data_segment_size,
                             tiny.minlen_of_keys, tiny.maxlen_of_keys, tiny.minlen_of_data,
                             tiny.maxlen_of_data, OBJIX_compare_keys, OBJIX_copy_key, "t", &memory,
                             0),
              OBJIX_ERR_MUST_BE_PRIVATE);
    EXPECT_EQ(shared, nullptr);

    database db({.kind = sharing::temporary});
    // 15 records fit in memory and 100 don't. The overflow makes just the data file; no db.seg
    // appears beside it.
    ASSERT_EQ(db.start(15), OBJIX_OK);
    EXPECT_THAT(this_machine().list("C:\\"), testing::IsEmpty());
    for (const auto& [key, data] : first_numbered(100))
        ASSERT_EQ(db.put(key, data), OBJIX_OK);
    EXPECT_THAT(this_machine().list("C:\\"), testing::ElementsAre("db.dat"));
    ASSERT_EQ(db.close(), OBJIX_OK);
    EXPECT_THAT(this_machine().list("C:\\"), testing::IsEmpty());
    EXPECT_EQ(OS_dump_allocs(), 0);
}

TEST(objix_trace, names_the_code_and_the_file_and_is_cut) {
    database db;
    ASSERT_EQ(db.start(), OBJIX_OK);
    ASSERT_EQ(OBJIX_mark_for_recovery(db.handle), OBJIX_OK);
    EXPECT_EQ(OBJIX_save(db.handle), OBJIX_ERR_RECOVERY_NEEDED);
    objix::write_trace_line("OBJIX", 7, 0, "", std::string(400, 'x'));
    log_write("now", 0);

    const std::string log = this_machine().read("C:\\qv.log");
    EXPECT_THAT(log, testing::ContainsRegex("OBJIX:NB=[0-9]+ OBJIX error -35:objix database .* "
                                            "RECOVERY  FILE=C:.db.dat PRIV  \n"));
    // Of the 400 characters 285 remain, and the line still ends with its newline.
    EXPECT_THAT(log, testing::HasSubstr("OBJIX:NB=7  " + std::string(285, 'x') + "\n"));
}

TEST(objix_size_parameters, computes_what_is_not_given) {
    using results = std::array<std::int32_t, 6>;  // status, the three in/out values, the two out
    const struct {
        std::int32_t most, expected, longest_data;
        // A zero among the three in/out values asks for it to be computed; values that are set,
        // such as 500, 2048 and 4000, are kept.
        results given, wanted;
    } cases[] = {
        {100000, 30000, 4, {}, {0, 738, 8192, 1376, 18, 25419}},
        {100, 10, 4, {}, {0, 15, 512, 96, 7, 2218}},
        {10000000, 500000, 4, {}, {0, 48942, 12288, 7588, 202, 1533655}},
        {1000, 1000, 4, {0, 500, 2048, 4000}, {0, 500, 2048, 4000, 5, 17572}},
        {2000000000, 2000000000, 4, {}, {1}},
        {1000, 1000, 4, {0, 0, 32001}, {2, 0, 32001}},
        {1000, 1000, 31700, {}, {2}},
        {1000, -1, 4, {}, {2}},
    };
    for (const auto& c : cases) {
        results r = c.given;
        r[0] = OBJIX_size_parameters(c.most, c.expected, 4, 16, 4, c.longest_data, 16, &r[1], &r[2],
                                     &r[3], &r[4], &r[5]);
        // A refused call leaves the values as they were, so the rows with status 1 or 2 want the
        // given ones back and zeros in the last two.
        EXPECT_EQ(r, c.wanted) << c.most;
    }
}

}  // namespace
}  // namespace qv::test
