// A process that ends while it holds a database's lock keeps no other opener out.
#include <list>

#include <gtest/gtest.h>

#include <quillmarsh/os.h>

#include "base/text.h"
#include "fixture.h"
#include "objix/records.h"
#include "support/process.h"

namespace qv::test {
namespace {

const database_plan shared{.kind = sharing::shared};

// What the process that is killed holds at the time.
enum class holding {
    write_lock,
    write_lock_after_a_change,
    write_lock_in_a_modify,  // before it changed anything
    read_lock,
    read_lock_in_a_fetch,
};

// Runs in the child and blocks in hear_parent with the chosen lock held. The parent kills it there
// without answering, so nothing after the wait runs and no destructor lets go of the lock.
void hold_until_killed(holding what) {
    database later(shared);
    ASSERT_EQ(later.join(), OBJIX_OK);
    const bool writes = what == holding::write_lock || what == holding::write_lock_after_a_change ||
                        what == holding::write_lock_in_a_modify;
    ASSERT_EQ((writes ? OBJIX_write_lock : OBJIX_read_lock)(later.handle), OBJIX_OK);
    if (what == holding::write_lock_after_a_change) {
        ASSERT_EQ(later.put("0003", "changed"), OBJIX_OK);
    }

    if (what == holding::write_lock_in_a_modify) {
        std::uint8_t buffer[40];
        // The wait sits inside the callback, so the kill lands halfway through modify. The lock is
        // held but no data has changed, which is why this case expects no recovery.
        objix::modify(later.handle, text_bytes("0003"), buffer, [](std::uint32_t&) {
            tell_parent("holding");
            hear_parent();
            return false;
        });
    }
    if (what == holding::read_lock_in_a_fetch) {
        std::uint8_t buffer[40];
        objix::fetch(later.handle, text_bytes("0003"), OBJIX_FETCH_EQ, buffer,
                     [](byte_view, byte_span) {
                         // Stops while the fetch is handing over a record, so the reader dies in
                         // the middle of it and not just between two calls.
                         tell_parent("holding");
                         hear_parent();
                         return false;
                     });
    }
    tell_parent("holding");
    hear_parent();
}

struct ended_holder {
    holding what;
    bool reader_comes_first;  // else a writer
    objix_error answer;       // to each opener that comes after it
};

class objix_ended_holder : public testing::TestWithParam<ended_holder> {};

std::string name_of(const testing::TestParamInfo<ended_holder>& row) {
    // Indexed by the value of holding, so the order must follow the enum; a new kind needs its
    // name at the same place.
    constexpr const char* names[] = {"write_lock", "write_lock_after_a_change",
                                     "write_lock_in_a_modify", "read_lock", "read_lock_in_a_fetch"};
    return std::string(names[int(row.param.what)]) +
           (row.param.reader_comes_first ? "_then_a_reader" : "_then_a_writer");
}

TEST_P(objix_ended_holder, gives_way_and_leaves_recovery_only_after_a_change) {
    const ended_holder plan = GetParam();
    database first(shared), other(shared);
    ASSERT_EQ(first.start(10), OBJIX_OK);
    // Saved, so that a demand for recovery below comes from the holder's change and not from the
    // ten records put by start.
    ASSERT_EQ(OBJIX_save(first.handle), OBJIX_OK);
    ASSERT_EQ(other.join(), OBJIX_OK);

    process holder([](holding what) { hold_until_killed(what); }, plan.what);
    // The kill must wait for this word; earlier the holder might not have the lock yet.
    ASSERT_EQ(holder.receive(), "holding");
    holder.kill();

    // The limits are far above the second or two that taking over needs.
    if (plan.reader_comes_first) {
        EXPECT_EQ(OBJIX_read_lock(other.handle), plan.answer);
        OBJIX_unlock(other.handle);
    }
    EXPECT_EQ(OBJIX_write_lock_timeout(first.handle, 30), plan.answer);
    if (plan.answer != OBJIX_OK) {
        // -35 is OBJIX_ERR_RECOVERY_NEEDED as get spells it. The demand has to reach the other
        // opener, the close and, through the files, the next open.
        EXPECT_EQ(other.get("0003"), "status -35");
        EXPECT_EQ(first.close(), OBJIX_ERR_RECOVERY_NEEDED);
        EXPECT_EQ(first.open(), OBJIX_ERR_RECOVERY_NEEDED);
        return;
    }

    // Nothing that the ended reader pinned or counted is in the way of a change.
    EXPECT_EQ(first.put("0003", "after"), OBJIX_OK);
    ASSERT_EQ(OBJIX_unlock(first.handle), OBJIX_OK);
    EXPECT_EQ(OBJIX_first_opener_check(first.handle), OBJIX_OK);
    ASSERT_EQ(OBJIX_read_lock(other.handle), OBJIX_OK);
    EXPECT_EQ(other.get("0003"), "after");
    ASSERT_EQ(OBJIX_unlock(other.handle), OBJIX_OK);
    // A timeout of 0 leaves no time to wait, so this passes only if the unlocks above left no lock
    // and no counted reader behind.
    EXPECT_EQ(OBJIX_write_lock_timeout(other.handle, 0), OBJIX_OK);
    ASSERT_EQ(OBJIX_unlock(other.handle), OBJIX_OK);

    ASSERT_EQ(other.close(), OBJIX_OK);
    ASSERT_EQ(first.close(), OBJIX_OK);
    ASSERT_EQ(first.open(), OBJIX_OK);
    EXPECT_EQ(first.check(), OBJIX_OK);
    records expected = first_numbered(10);
    expected[3].second = "after";
    EXPECT_EQ(first.all(), expected);
}

// Recovery is expected only where the holder had changed a record. The read holders are followed
// by a writer alone, since a read lock doesn't keep other readers out.
INSTANTIATE_TEST_SUITE_P(
    kinds, objix_ended_holder,
    testing::Values(
        ended_holder{holding::write_lock, false, OBJIX_OK},
        ended_holder{holding::write_lock, true, OBJIX_OK},
        ended_holder{holding::write_lock_after_a_change, false, OBJIX_ERR_RECOVERY_NEEDED},
        ended_holder{holding::write_lock_after_a_change, true, OBJIX_ERR_RECOVERY_NEEDED},
        ended_holder{holding::write_lock_in_a_modify, false, OBJIX_OK},
        ended_holder{holding::write_lock_in_a_modify, true, OBJIX_OK},
        ended_holder{holding::read_lock, false, OBJIX_OK},
        ended_holder{holding::read_lock_in_a_fetch, false, OBJIX_OK}),
    name_of);

// The writer dies while it waits for other's read lock, after closing the gate that holds back new
// readers. The next reader must get in although the dead writer never opened the gate again.
TEST(objix_ended_holder, waiting_for_readers_leaves_no_gate_closed_to_them) {
    database first(shared), other(shared);
    ASSERT_EQ(first.start(10), OBJIX_OK);
    ASSERT_EQ(other.join(), OBJIX_OK);
    ASSERT_EQ(OBJIX_read_lock(other.handle), OBJIX_OK);
    process writer([] {
        database later(shared);
        ASSERT_EQ(later.join(), OBJIX_OK);
        OBJIX_write_lock_timeout(later.handle, 1000);
    });
    os_handle gate;
    ASSERT_EQ(OS_open_semaphore("db.rd", &gate), OS_OK);
    // A wait of 0 that times out shows the gate closed, so the kill can't come before the writer
    // has got that far.
    ASSERT_TRUE(eventually([&] { return OS_wait_semaphore(gate, 0) == OS_ERR_TIMEOUT; }));
    writer.kill();

    ASSERT_EQ(OBJIX_read_lock(first.handle), OBJIX_OK);
    EXPECT_EQ(first.get("0003"), "data of 0003");
    ASSERT_EQ(OBJIX_unlock(first.handle), OBJIX_OK);
    ASSERT_EQ(OBJIX_unlock(other.handle), OBJIX_OK);
    // With both readers gone a writer gets in at once, so the dead one left no claim of its own.
    EXPECT_EQ(OBJIX_write_lock_timeout(first.handle, 0), OBJIX_OK);
}

// The readers' guard of the cache is held only inside one step of a fetch, which may have been
// filling a slot: the slot is let go, and the tables are made again from the slots.
TEST(objix_ended_holder, of_the_cache_guard_lets_the_readers_go_on) {
    database first(shared);
    ASSERT_EQ(first.start(40), OBJIX_OK);
    ASSERT_EQ(OBJIX_save(first.handle), OBJIX_OK);
    process holder([] {
        os_handle guard;
        // The guard is taken by its name without joining the database, so the holder dies with
        // this one semaphore and no read lock.
        ASSERT_EQ(OS_open_semaphore("db.cac", &guard), OS_OK);
        ASSERT_EQ(OS_request_semaphore(guard, 0), OS_OK);
        tell_parent("holding");
        hear_parent();
    });
    ASSERT_EQ(holder.receive(), "holding");
    holder.kill();
    ASSERT_EQ(OBJIX_read_lock(first.handle), OBJIX_OK);
    EXPECT_EQ(first.all(), first_numbered(40));
    ASSERT_EQ(OBJIX_unlock(first.handle), OBJIX_OK);
    ASSERT_EQ(first.close(), OBJIX_OK);
    ASSERT_EQ(first.open(), OBJIX_OK);
    EXPECT_EQ(first.check(), OBJIX_OK);
}

// Wherever a reader is killed, in the cache's tables, in counting itself or in a fetch, the
// writers finish and every reader that lives on sees whole counts.
TEST(objix_ended_holder, readers_killed_at_any_moment_leave_the_writers_and_the_data_whole) {
    const database_plan small_cache{.parameters = with_long_records, .kind = sharing::shared};
    database db(small_cache);
    ASSERT_EQ(db.start(), OBJIX_OK);
    ASSERT_EQ(db.put("count", "0"), OBJIX_OK);
    constexpr int writers = 3, rounds = 150;
    std::list<process> readers, writing;
    for (int i = 0; i < 5; ++i)
        readers.emplace_back([] {
            // join uses the plan's name and compare but not its parameters, so shared will do
            // although db was made with other ones.
            database reader(shared);
            ASSERT_EQ(reader.join(), OBJIX_OK);
            tell_parent("reading");
            for (;;) {
                ASSERT_EQ(OBJIX_read_lock(reader.handle), OBJIX_OK);
                records found = reader.all();
                ASSERT_EQ(OBJIX_unlock(reader.handle), OBJIX_OK);
                // "count" sorts after keys such as "0-017", so it is the last record found. After
                // 5 rounds in all it holds 5 and 6 records are found: 6 - 1 = 5. Anything else
                // means that the reader saw half of a locked change.
                ASSERT_EQ(int(found.size()) - 1, std::stoi(found.back().second));
            }
        });
    for (process& reader : readers)
        ASSERT_EQ(reader.receive(), "reading");
    for (int w = 0; w < writers; ++w)
        writing.emplace_back(
            [](int writer) {
                database own(shared);
                ASSERT_EQ(own.join(), OBJIX_OK);
                for (int round = 0; round < rounds; ++round) {
                    // The record and the count change under one write lock. The readers'
                    // comparison rests on this, and it keeps two writers from reading the same
                    // count and losing an increment.
                    ASSERT_EQ(OBJIX_write_lock(own.handle), OBJIX_OK);
                    ASSERT_EQ(own.put(format("%d-%03d", writer, round), "data"), OBJIX_OK);
                    ASSERT_EQ(own.put("count", std::to_string(std::stoi(own.get("count")) + 1)),
                              OBJIX_OK);
                    ASSERT_EQ(OBJIX_unlock(own.handle), OBJIX_OK);
                    // Told in round 50 of 150, with 99 rounds still to go, so that the readers are
                    // killed while writers are likely to be at work.
                    if (round == rounds / 3)
                        tell_parent("under way");
                }
                tell_parent("done");
                // Stays joined, so that the first opener's check runs while the writers' handles
                // are still open.
                hear_parent();
            },
            w);
    for (process& writer : writing)
        ASSERT_EQ(writer.receive(), "under way");
    for (process& reader : readers)
        reader.kill();
    for (process& writer : writing)
        ASSERT_EQ(writer.receive(), "done");
    ASSERT_EQ(OBJIX_first_opener_check(db.handle), OBJIX_OK);
    for (process& writer : writing) {
        writer.send("leave");
        EXPECT_EQ(writer.wait(), 0);
    }
    // 3 writers times 150 rounds make 450; a lost increment would show here.
    EXPECT_EQ(db.get("count"), std::to_string(writers * rounds));
    EXPECT_EQ(db.check(), OBJIX_OK);
}

}  // namespace
}  // namespace qv::test
