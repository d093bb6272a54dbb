// One database, many openers.
#include <algorithm>
#include <list>
#include <random>

#include <gtest/gtest.h>

#include <quillmarsh/os.h>

#include "base/text.h"
#include "fixture.h"
#include "objix/records.h"
#include "support/process.h"

namespace qv::test {
namespace {

// A plan without memory gives a cache of three containers, and everyone who joins with it meets in
// the same database through its name.
const database_plan shared{.parameters = with_long_records, .kind = sharing::shared};

// Runs work from inside the fetch of one record, while that fetch is still in progress. The comma
// drops what work returns, and false lets the fetch end normally. The data has to fit into 40
// bytes.
template <typename Work>
objix_error during_fetch(const database& db, const std::string& key, Work work) {
    std::uint8_t buffer[40];
    return objix::fetch(db.handle, text_bytes(key), OBJIX_FETCH_EQ, buffer,
                        [&](byte_view, byte_span) { return work(), false; });
}

constexpr int rounds = 120;

// Each round adds a record and counts it, under one lock. Some of the records are long.
void write_rounds(int writer) {
    database db(shared);
    ASSERT_EQ(db.join(), OBJIX_OK);
    // The writer's number is the seed, so each writer has its own series of keys, the same in
    // every run.
    std::mt19937 random(writer);
    for (int round = 0; round < rounds; ++round) {
        // Writer and round make the key unique, so no put replaces a record and the count can
        // equal the number of records. The random digits in front spread the writers over the same
        // containers.
        std::string key = format("%04u-%d-%d", unsigned(random() % 10000), writer, round);
        // Every tenth key is stretched to 100 bytes. With data of 200 that makes 300, more than
        // fits into one container.
        key.resize(round % 10 == 0 ? 100 : key.size(), '-');
        // The lock spans reading the count and writing it back. Without it two writers could read
        // the same count and one round would be lost.
        ASSERT_EQ(OBJIX_write_lock(db.handle), OBJIX_OK);
        ASSERT_EQ(db.put(key, key + key), OBJIX_OK);
        ASSERT_EQ(db.put("count", std::to_string(std::stoi(db.get("count")) + 1)), OBJIX_OK);
        ASSERT_EQ(OBJIX_unlock(db.handle), OBJIX_OK);
    }
    tell_parent("done");
    // Waits with the database still open until the parent has taken over the ram-keys; the
    // destructor closes it after that.
    hear_parent();
}

void read_until(int total) {
    database db(shared);
    ASSERT_EQ(db.join(), OBJIX_OK);
    tell_parent("reading");
    for (int count = 0; count < total;) {
        // The count and the records have to come from one moment, so the whole scan is made under
        // one read lock.
        ASSERT_EQ(OBJIX_read_lock(db.handle), OBJIX_OK);
        records found = db.all();
        ASSERT_EQ(OBJIX_unlock(db.handle), OBJIX_OK);
        // The other keys begin with a digit and sort before "count", which is therefore the last
        // record.
        count = std::stoi(found.back().second);
        found.pop_back();
        ASSERT_EQ(int(found.size()), count);
        for (const auto& [key, data] : found)
            ASSERT_EQ(data, key + key);
    }
    tell_parent("done");
    hear_parent();
}

TEST(objix_sharing, four_writers_and_four_readers_share_three_cache_slots) {
    database db(shared);
    ASSERT_EQ(db.start(), OBJIX_OK);
    // The count has to be there before anyone joins, since readers and writers turn it into a
    // number at once.
    ASSERT_EQ(db.put("count", "0"), OBJIX_OK);
    // A list builds each process in place and does not move it when more are added.
    std::list<process> users;
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(users.emplace_back([] { read_until(4 * rounds); }).receive(), "reading");
    for (int i = 0; i < 4; ++i)
        users.emplace_back([](int writer) { write_rounds(writer); }, i);
    for (process& user : users)
        ASSERT_EQ(user.receive(), "done");

    // Later openers cannot leave before the first one holds the ram-key segments they made, so
    // this comes before they are told to go.
    ASSERT_EQ(OBJIX_first_opener_check(db.handle), OBJIX_OK);
    for (process& user : users) {
        user.send("leave");
        EXPECT_EQ(user.wait(), 0);
    }
    ASSERT_EQ(db.close(), OBJIX_OK);
    ASSERT_EQ(db.open(), OBJIX_OK);
    // Four writers of 120 rounds make 480.
    EXPECT_EQ(db.get("count"), std::to_string(4 * rounds));
    EXPECT_EQ(db.check(), OBJIX_OK);
}

TEST(objix_sharing, a_later_opener_leaves_only_when_the_first_holds_its_ramkeys) {
    speed_up_clock(10);
    database db(shared);
    ASSERT_EQ(db.start(), OBJIX_OK);
    // Runs in another process and then in this one. The message goes out for 100 records alone,
    // because this process has no parent to hear it.
    const auto fill = [](int count) {
        database later(shared);
        ASSERT_EQ(later.join(), OBJIX_OK);
        for (const auto& [key, data] : first_numbered(count))
            ASSERT_EQ(later.put(key, data), OBJIX_OK);
        if (count == 100)
            tell_parent("closing");
    };
    process other(fill, 100);
    ASSERT_EQ(other.receive(), "closing");
    // The message is sent before the close, so this gives the other process time to get there.
    OS_sleep(2);
    ASSERT_EQ(OBJIX_first_opener_check(db.handle), OBJIX_OK);
    ASSERT_EQ(other.wait(), 0);

    // The later opener is now in the first one's own process, and it closes without a further
    // check by the first.
    fill(300);
    EXPECT_EQ(db.all(), first_numbered(300));
}

TEST(objix_sharing, a_later_opener_about_to_end_waits_until_the_first_holds_its_ramkeys) {
    speed_up_clock(10);
    database db(shared);
    ASSERT_EQ(db.start(), OBJIX_OK);
    process other([] {
        database later(shared);
        ASSERT_EQ(later.join(), OBJIX_OK);
        for (const auto& [key, data] : first_numbered(100))
            ASSERT_EQ(later.put(key, data), OBJIX_OK);
        tell_parent("waiting");
        OBJIX_wait_for_first_openers();
        // The file marks the end of the wait, so the parent can look for it without blocking on a
        // message.
        this_machine().write("C:\\handed over", "");
        tell_parent("handed over");
        hear_parent();
    });
    ASSERT_EQ(other.receive(), "waiting");
    OS_sleep(2);
    EXPECT_FALSE(this_machine().exists("C:\\handed over"));
    ASSERT_EQ(OBJIX_first_opener_check(db.handle), OBJIX_OK);
    ASSERT_EQ(other.receive(), "handed over");
    // The process ends without closing its database, and the records have to be there all the
    // same.
    other.kill();
    EXPECT_EQ(db.all(), first_numbered(100));
}

TEST(objix_locks, admit_many_readers_or_one_writer) {
    speed_up_clock(500);
    database a(shared), b(shared), c(shared);
    ASSERT_EQ(a.start(), OBJIX_OK);
    ASSERT_EQ(b.join(), OBJIX_OK);
    ASSERT_EQ(c.join(), OBJIX_OK);
    // Unlocking without holding a lock is answered with OK.
    EXPECT_EQ(OBJIX_unlock(a.handle), OBJIX_OK);

    ASSERT_EQ(OBJIX_read_lock(a.handle), OBJIX_OK);
    EXPECT_EQ(OBJIX_write_lock_timeout(c.handle, 5), OS_ERR_TIMEOUT);
    ASSERT_EQ(OBJIX_read_lock(b.handle), OBJIX_OK);
    // One reader leaves and one remains, which is still enough to keep the writer out.
    ASSERT_EQ(OBJIX_unlock(a.handle), OBJIX_OK);
    EXPECT_EQ(OBJIX_write_lock_timeout(c.handle, 0), OS_ERR_TIMEOUT);
    ASSERT_EQ(OBJIX_unlock(b.handle), OBJIX_OK);

    ASSERT_EQ(OBJIX_write_lock_timeout(c.handle, 0), OBJIX_OK);
    // Locks without a timeout of their own do not wait forever either.
    EXPECT_EQ(OBJIX_read_lock(a.handle), OS_ERR_TIMEOUT);
    EXPECT_EQ(OBJIX_write_lock(b.handle), OS_ERR_TIMEOUT);

    // Neither a close nor a failure keeps the lock.
    ASSERT_EQ(c.close(), OBJIX_OK);
    ASSERT_EQ(OBJIX_write_lock_timeout(b.handle, 0), OBJIX_OK);
    // The mark reaches every opener: the holder learns of it on unlocking, the others when they
    // lock or join.
    ASSERT_EQ(OBJIX_mark_for_recovery(b.handle), OBJIX_OK);
    EXPECT_EQ(OBJIX_unlock(b.handle), OBJIX_ERR_RECOVERY_NEEDED);
    EXPECT_EQ(OBJIX_read_lock(a.handle), OBJIX_ERR_RECOVERY_NEEDED);
    EXPECT_EQ(c.join(), OBJIX_ERR_RECOVERY_NEEDED);
    os_handle guard;
    ASSERT_EQ(OS_open_semaphore("db.exl", &guard), OS_OK);
    // A timeout of 0 succeeds at once or not at all, so the failed holder must have given the
    // semaphore back.
    EXPECT_EQ(OS_request_semaphore(guard, 0), OS_OK);
}

TEST(objix_sharing, work_that_overlaps_without_the_lock_is_refused) {
    database a(shared), b(shared);
    ASSERT_EQ(a.start(5), OBJIX_OK);
    ASSERT_EQ(b.join(), OBJIX_OK);
    // Asks three things of b while a is at work: a fetch, a modify and a cleaning of the cache. A
    // get that fails gives its status as text.
    const auto expect_answers = [&](const char* fetch, objix_error modify, objix_error clean) {
        std::int32_t out;
        EXPECT_EQ(b.get("0001"), fetch);
        EXPECT_EQ(b.put("key", "data"), modify);
        EXPECT_EQ(OBJIX_clean_cache(b.handle, 1, 1, 1, &out, &out, &out), clean);
    };
    // A fetch goes along with another fetch, but a modify and a cleaning are refused.
    EXPECT_EQ(during_fetch(a, "0001", [&] { expect_answers("data of 0001", -78, -76); }), OBJIX_OK);

    std::uint8_t buffer[40];
    const auto during_modify = [&](std::uint32_t&) {
        // During a modify even a fetch is refused, and the codes differ from those during a fetch.
        expect_answers("status -77", -79, -75);
        return false;
    };
    EXPECT_EQ(objix::modify(a.handle, text_bytes("0001"), buffer, during_modify), OBJIX_OK);
    // Both calls have ended, so the same three requests now succeed.
    expect_answers("data of 0001", OBJIX_OK, OBJIX_OK);
}

TEST(objix_cache, a_reader_that_finds_every_slot_pinned_waits_and_gives_up) {
    speed_up_clock(500);
    database a(shared), b(shared), c(shared), d(shared);
    ASSERT_EQ(a.start(100), OBJIX_OK);
    for (database* later : {&b, &c, &d})
        ASSERT_EQ(later->join(), OBJIX_OK);

    std::string answer;
    // The fetches are nested, so three containers are pinned at the same time, one by each opener.
    // The keys lie twenty apart to be in different containers, and the fourth finds no slot to
    // load into.
    during_fetch(a, "0010", [&] {
        during_fetch(b, "0030", [&] { during_fetch(c, "0050", [&] { answer = d.get("0070"); }); });
    });
    EXPECT_EQ(answer, "status -73");
    EXPECT_EQ(d.get("0070"), "data of 0070");

    const std::string log = this_machine().read("C:\\qv.log");
    // The reader slept ten times before it gave up, with one line in the log for each.
    EXPECT_EQ(std::ranges::count(split(log, "\r\n"), "objix:cache sleep C:\\db.dat"), 10);
}

TEST(objix_cache, a_pin_that_a_dead_reader_left_stops_a_writer) {
    database db(shared);
    ASSERT_EQ(db.start(5), OBJIX_OK);
    auto* slot = static_cast<std::uint32_t*>(OS_get_segment("db.h1"));
    ASSERT_NE(slot, nullptr);
    // This word counts the fetches that use the slot's container: 1 during a fetch and 0 after it.
    std::uint32_t& pins = slot[8];
    during_fetch(db, "0001", [&] { EXPECT_EQ(pins, 1u); });
    EXPECT_EQ(pins, 0u);
    // Set by hand, the pin has no reader who would take it back, as if one had died in the middle
    // of a fetch.
    pins = 1;
    EXPECT_EQ(db.put("key", "data"), OBJIX_ERR_PINNED);
}

}  // namespace
}  // namespace qv::test
