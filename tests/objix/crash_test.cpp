// Whatever fails, the next first open gives what was saved or asks for recovery.
#include <gtest/gtest.h>

#include "fixture.h"
#include "support/process.h"

namespace qv::test {
namespace {

constexpr int saved_records = 30;

// The contents after each save; the first is what the workload starts from.
records generation(int number) {
    // Generation 0 has 30 records, 1 has 38, 2 none and 3 has 54, so no two can pass for each
    // other.
    records contents = first_numbered(number == 2 ? 0 : saved_records + 8 * number);
    // Marks records 0, 9, 18 and so on with the generation's digit: in generation 1 the data of
    // 0009 is "1ata of 0009". This shows up an old record left under an unchanged key.
    for (std::size_t i = 0; i < contents.size(); i += 9)
        contents[i].second[0] = char('0' + number);
    return contents;
}

// Puts go over the records already there: from 0 to 1 the first 30 are replaced and 8 added.
// Results are ignored so that the workload carries on after a fault.
void become(database& db, int number) {
    if (generation(number).empty())
        OBJIX_clear(db.handle);
    for (const auto& [key, data] : generation(number))
        db.put(key, data);
}

// Goes on after a failure, as a careless caller would, and tells of each save that succeeded.
void workload(fault plan) {
    database db;
    ASSERT_EQ(db.open(), OBJIX_OK);
    arm(plan);
    for (int number = 1; number <= 3; ++number) {
        become(db, number);
        // Generation 3 is left to the close, whose success isn't told; the parent sees it as one
        // generation past the last report.
        if (number < 3 && OBJIX_save(db.handle) == OBJIX_OK)
            tell_parent(std::to_string(number));
    }
    OBJIX_close(std::exchange(db.handle, nullptr));
    tell_parent(disarm() ? "struck" : "untouched");
}

class objix_crash : public testing::TestWithParam<fault_kind> {};

TEST_P(objix_crash, leaves_the_last_save_or_asks_for_recovery) {
    database db;
    ASSERT_EQ(db.start(), OBJIX_OK);
    become(db, 0);
    ASSERT_EQ(db.close(), OBJIX_OK);
    const std::string data = this_machine().read(db.data_path());
    const std::string segments = this_machine().read(db.segment_path());

    int opened = 0, refused = 0;
    // Each round moves the fault one step further, until a round ends without reaching it.
    for (std::string last; last != "untouched";) {
        const int at = opened + refused + 1;
        this_machine().write(db.data_path(), data);
        this_machine().write(db.segment_path(), segments);
        process writer([](fault plan) { workload(plan); }, fault{GetParam(), at});
        int saved = 0;
        // A one-character message is the number of a save; a longer one ends the run, and an empty
        // one means that the writer died.
        while ((last = writer.receive()).size() == 1)
            saved = std::stoi(last);
        ASSERT_EQ(writer.wait(), last.empty() ? killed : 0);

        if (const objix_error rc = db.open(); rc != OBJIX_OK) {
            ASSERT_EQ(rc, OBJIX_ERR_RECOVERY_NEEDED) << at;
            ++refused;
            continue;
        }
        ++opened;

        // The fault may come between a complete save and its report.
        const records found = db.all();
        ASSERT_TRUE(found == generation(saved) || found == generation(saved + 1)) << at;
        ASSERT_EQ(db.check(), OBJIX_OK) << at;
        ASSERT_EQ(db.close(), OBJIX_OK);
    }
    // Without these two, an open that refused each time, or faults that did no damage, would pass
    // unnoticed.
    EXPECT_GT(opened, 0);
    EXPECT_GT(refused, 20);
}

INSTANTIATE_TEST_SUITE_P(faults, objix_crash,
                         testing::Values(fault_kind::fail, fault_kind::disk_full, fault_kind::kill,
                                         fault_kind::tear));

TEST(objix_save, is_refused_after_a_later_opener_died_inside_a_change) {
    database db({.kind = sharing::shared});
    ASSERT_EQ(db.start(50), OBJIX_OK);
    process writer([] {
        database later({.kind = sharing::shared});
        ASSERT_EQ(later.join(), OBJIX_OK);
        arm({fault_kind::kill, 5, writes});
        OBJIX_clear(later.handle);
    });
    ASSERT_EQ(writer.wait(), killed);
    // The first opener made no change after its start, yet it must not save the half-cleared
    // contents as if they were whole.
    EXPECT_EQ(db.close(), OBJIX_ERR_RECOVERY_NEEDED);
    EXPECT_EQ(db.open(), OBJIX_ERR_RECOVERY_NEEDED);
}

TEST(objix_save, flushes_containers_and_ramkeys_before_the_header_says_saved) {
    // The flushes: of the header as changed, the containers, the segment file, the header as saved.
    for (int flush = 1; flush <= 4; ++flush) {
        const database db;
        ASSERT_EQ(db.create(), OBJIX_OK);
        process writer(
            [](int at) {
                database own({.memory = ample_memory});
                ASSERT_EQ(own.open(), OBJIX_OK);
                arm({fault_kind::kill, at, flushes});
                own.put("key", "data");
            },
            flush);
        ASSERT_EQ(writer.wait(), killed);
        // A kill at a flush leaves what was written before it: at flush 1 just the 1024-byte
        // header, from flush 2 on also one container of 400 bytes.
        EXPECT_EQ(this_machine().read(db.data_path()).size(), flush < 2 ? 1024u : 1424u);
        EXPECT_EQ(this_machine().read(db.segment_path()).empty(), flush < 3);
        // Status 40 means changed and 30 saved, so 30 may appear only after the containers and the
        // segment file were flushed.
        EXPECT_EQ(word_at(db.data_path(), status_offset), flush < 4 ? 40u : 30u);
    }
}

}  // namespace
}  // namespace qv::test
