// What the model does not show of fetch and modify: refusals, the C functions, and the shapes made.
#include <filesystem>

#include <gtest/gtest.h>

#include "base/bytes.h"
#include "fixture.h"
#include "support/machine.h"

namespace qv::test {
namespace {

TEST(objix_records, reach_c_functions_that_cannot_call_back) {
    // Functions without captures can be passed as C function pointers, and they reach these two
    // because they are static.
    static database db;
    static records seen;
    ASSERT_EQ(db.start(10), OBJIX_OK);
    char buffer[40];

    const objix_modify_fn extend = [](const void*, std::uint32_t, void* data, std::uint32_t,
                                      std::uint32_t* length) {
        EXPECT_EQ(OBJIX_close_last(db.handle), OBJIX_ERR_IN_USER_FUNCTION);
        static_cast<char*>(data)[(*length)++] = '!';
        // A missing key arrives with length 0, so a length of 1 after the "!" means that there was
        // no record. Returning 1 then stores nothing, while 0 stores the longer data.
        return *length == 1 ? 1 : 0;
    };
    EXPECT_EQ(OBJIX_modify(db.handle, "0004", 4, buffer, sizeof buffer, extend, nullptr), OBJIX_OK);
    // The answer is 0 although nothing is stored; the fetch below finds no "0004+" between 0004
    // and 0005.
    EXPECT_EQ(OBJIX_modify(db.handle, "0004+", 5, buffer, sizeof buffer, extend, nullptr), 0);

    const objix_fetch_fn take_two = [](const void* key, std::uint32_t key_length, void* data,
                                       std::uint32_t, std::uint32_t length) {
        EXPECT_EQ(db.put("a", "b"), OBJIX_ERR_IN_USER_FUNCTION);
        seen.emplace_back(bytes_text(bytes_at(key, key_length)),
                          bytes_text(bytes_at(data, length)));
        // A result other than 0 ends the fetch, here after the second record.
        return int(seen.size() == 2);
    };
    EXPECT_EQ(OBJIX_fetch(db.handle, "0003", 4, OBJIX_FETCH_GT, take_two, buffer, 40, nullptr), 0);
    EXPECT_EQ(seen, (records{{"0004", "data of 0004!"}, numbered(5)}));

    std::uint32_t needed = 0;
    // The data of 0004 grew to 13 bytes, one more than the 12 offered, and needed tells the size
    // to come back with.
    EXPECT_EQ(OBJIX_fetch(db.handle, "0004", 4, OBJIX_FETCH_EQ, take_two, buffer, 12, &needed),
              -29);
    EXPECT_EQ(needed, 13u);
    EXPECT_EQ(OBJIX_modify(db.handle, "0005", 4, buffer, 11, extend, &needed), -29);
    EXPECT_EQ(needed, 12u);
    // The 12 bytes hold the old data, but the function makes 13 of them, which is refused
    // afterwards. The array really has 40 bytes, so that last byte is still written inside it.
    EXPECT_EQ(OBJIX_modify(db.handle, "0005", 4, buffer, 12, extend, &needed), -29);
    EXPECT_EQ(db.close(), OBJIX_OK);
}

TEST(objix_records, refusals_change_nothing) {
    database db({.parameters = {4, 100, 2000, 120, 2, 1800, 2, 20}});
    ASSERT_EQ(db.start(10), OBJIX_OK);
    // Saving first sets the status to 30. That it is still 30 at the end shows that no refusal
    // counted as a change.
    ASSERT_EQ(OBJIX_save(db.handle), OBJIX_OK);

    EXPECT_EQ(db.put("k", "data"), OBJIX_ERR_KEY_TOO_SHORT);
    EXPECT_EQ(db.put(std::string(1801, 'k'), "data"), OBJIX_ERR_KEY_TOO_LONG);
    EXPECT_EQ(db.put(std::string(1800, 'k'), "data"), OBJIX_ERR_KEY_TOO_LONG);  // fits no container
    EXPECT_EQ(db.put("key", "d"), OBJIX_ERR_DATA_LENGTH);
    EXPECT_EQ(db.put("0001", std::string(21, 'd')), OBJIX_ERR_DATA_LENGTH);
    EXPECT_EQ(db.put("key", ""), OBJIX_ERR_NOT_FOUND);
    records found;
    // The operations end at 5.
    EXPECT_EQ(db.fetch(6, "key", found), OBJIX_ERR_OPERATION);
    EXPECT_EQ(db.fetch(OBJIX_FETCH_GE, "", found), OBJIX_ERR_KEY_TOO_SHORT);
    // A fetch has a limit of its own for the key, below the 1800 bytes that this database allows
    // for stored ones.
    EXPECT_EQ(db.fetch(OBJIX_FETCH_GE, std::string(501, 'k'), found), OBJIX_ERR_KEY_TOO_LONG);
    int report = 0;
    // Check takes null for both report arguments and refuses anything else, in either place.
    EXPECT_EQ(OBJIX_check(db.handle, &report, nullptr), OBJIX_ERR_OUTPUT_FILES);
    EXPECT_EQ(OBJIX_check(db.handle, nullptr, &report), OBJIX_ERR_OUTPUT_FILES);

    EXPECT_EQ(db.counts().records, 10u);
    EXPECT_EQ(db.all(), first_numbered(10));
    EXPECT_EQ(word_at(db.data_path(), status_offset), 30u);
}

TEST(objix_records, replacing_a_long_one_or_running_out_of_ramkeys_is_refused_and_changes_nothing) {
    database db({.parameters = with_long_records});
    ASSERT_EQ(db.start(), OBJIX_OK);
    const std::string key(100, 'k'), long_data(254, 'd');
    ASSERT_EQ(db.put(key, long_data), OBJIX_OK);
    EXPECT_EQ(db.counts().containers, 2u);
    // A reference into the state segment, so it shows the count as it is after each later call.
    const std::uint32_t& record_count = state_word(db.handle, 340);
    // Nothing was changed, so the database stays in use; the record is deleted and put again.
    EXPECT_EQ(db.put(key, "short"), OBJIX_ERR_LONG_RECORD);
    EXPECT_EQ(record_count, 1u);
    EXPECT_EQ(db.check(), OBJIX_OK);
    EXPECT_EQ(db.all(), (records{{key, long_data}}));
    EXPECT_EQ(db.put(key, ""), OBJIX_OK);
    EXPECT_EQ(db.put(key, "short"), OBJIX_OK);
    EXPECT_EQ(db.close(), OBJIX_OK);
    EXPECT_EQ(db.open(), OBJIX_OK);
    EXPECT_EQ(db.all(), (records{{key, "short"}}));
    EXPECT_EQ(db.close(), OBJIX_OK);

    // A split that would need another ram-key segment is refused before it rewrites a container;
    // a change that fits where it is still goes in.
    db.plan.parameters.ramkey_maxcnt = 3;
    // The start puts records in ascending order and stops at the first refusal, so what is stored
    // has to be an unbroken run from 0000.
    EXPECT_EQ(db.start(1000), OBJIX_ERR_NO_RAMKEY_SEGMENT);
    EXPECT_EQ(db.check(), OBJIX_OK);
    const int taken = int(db.counts().records);
    EXPECT_GT(taken, 10);
    EXPECT_EQ(db.all(), first_numbered(taken));
    // Eight bytes take the place of twelve, so no split is needed and the lack of ram-keys does
    // not matter.
    EXPECT_EQ(db.put(numbered(0).first, "new data"), OBJIX_OK);
    EXPECT_EQ(db.get(numbered(0).first), "new data");
    EXPECT_EQ(db.close(), OBJIX_OK);
}

TEST(objix_records, containers_split_at_two_thirds_merge_and_are_used_again) {
    // 11 of these records fit into a container, and the 6th passes two thirds.
    database db({.parameters = {4, 2000, 400, 4000, 1, 40, 1, 40}});
    ASSERT_EQ(db.start(30), OBJIX_OK);
    ASSERT_EQ(OBJIX_save(db.handle), OBJIX_OK);
    // The word at 12 of a container is its number of records. The fifth container holds the last
    // six of the thirty.
    for (const int container : {0, 1, 2, 3})
        EXPECT_EQ(word_at(db.data_path(), 1024 + container * 400 + 12), 6u);

    // These begin at 0, 17 and 34; the first two merge once they fill less than half of one.
    database merging({.parameters = {4, 2000, 800, 4000, 4, 40, 12, 40}, .name = "merging"});
    ASSERT_EQ(merging.start(60), OBJIX_OK);
    // Record 0000 stays, so the first container does not become empty. The free list is looked at
    // before each deletion and is empty up to the last one.
    for (int number = 1; number < 30; ++number) {
        EXPECT_EQ(state_word(merging.handle, 296), 0u) << "the head of the free list";
        ASSERT_EQ(merging.put(numbered(number).first, ""), OBJIX_OK);
    }
    // Deleting 0029 leaves 0000 in the first container and 0030 to 0033 in the second. These five
    // come together in container 1, and container 2 is freed.
    EXPECT_EQ(state_word(merging.handle, 296), 2u);
    EXPECT_EQ(merging.check(), OBJIX_OK);
    for (int number = 1; number < 30; ++number)
        ASSERT_EQ(merging.put(numbered(number).first, numbered(number).second), OBJIX_OK);
    // The records put back need a second container again and get the freed one, so there are still
    // three.
    EXPECT_EQ(merging.counts().containers, 3u);
    EXPECT_EQ(merging.all(), first_numbered(60));
}

TEST(objix_records, a_file_at_its_limit_refuses_to_grow_and_stays_usable) {
    constexpr std::uint32_t most_containers = (0x7fffffff - 1024) / 400;
    database db;
    ASSERT_EQ(db.start(20), OBJIX_OK);
    ASSERT_EQ(db.close(), OBJIX_OK);
    // The data file is stretched until a single container is missing to the limit, and the count
    // in the segment file is set to match. Twenty records are already stored at its beginning.
    std::filesystem::resize_file(this_machine().host(db.data_path()),
                                 1024 + (most_containers - 1) * 400);
    set_word(db.segment_path(), 24, most_containers - 1);
    ASSERT_EQ(db.open(), OBJIX_OK);

    int count = 20;
    // Adds the record numbered count without moving count on, so a refused put can be repeated as
    // it was.
    const auto add = [&] { return db.put(numbered(count).first, numbered(count).second); };
    while (count < 100 && add() == OBJIX_OK)
        ++count;
    // The loop ended on a refusal whose code it dropped. The same put is made again to see the
    // code, and it also shows that a second attempt fails alike.
    EXPECT_EQ(add(), OS_ERR_DISK_FULL);
    EXPECT_EQ(db.counts().containers, most_containers);
    EXPECT_EQ(db.counts().records, std::uint32_t(count));
    EXPECT_EQ(db.all(), first_numbered(count));

    // Records 0000 to 0005 are the whole first container. Deleting them frees it, and the split
    // that was refused can use it without a longer file.
    for (const auto& [key, data] : first_numbered(6))
        ASSERT_EQ(db.put(key, ""), OBJIX_OK);
    EXPECT_EQ(add(), OBJIX_OK);
    EXPECT_EQ(db.check(), OBJIX_OK);
    EXPECT_EQ(db.close(), OBJIX_OK);
}

}  // namespace
}  // namespace qv::test
