// Saving with a copy, cleaning the cache, copying, loading, clearing, and finding damage.
#include <filesystem>

#include <gtest/gtest.h>

#include "base/bytes.h"
#include "fixture.h"
#include "objix/records.h"
#include "support/faults.h"
#include "support/machine.h"

namespace qv::test {
namespace {

// The key has the full 100 bytes and the data the full 254 that with_long_records allows. A
// container of 440 bytes cannot hold 354 beside its own head and directory, so the record takes
// two containers.
const record long_record{std::string(100, 'k'), std::string(254, 'd')};

// Needs an open db, but copy lends nothing except its two paths and may be closed. Passing db as
// its own copy names the files of db itself as the target.
objix_error copy_files(const database& db, const database& copy) {
    return OBJIX_save_and_copy(db.handle, "", copy.data_path().c_str(), "",
                               copy.segment_path().c_str());
}

TEST(objix_save_and_copy, makes_a_pair_that_opens_or_leaves_no_data_file) {
    for (const sharing kind : {sharing::temporary, sharing::shared}) {
        database db({.kind = kind, .memory = ample_memory}), copy({.name = "copy"});
        ASSERT_EQ(db.start(2000), OBJIX_OK);
        ASSERT_EQ(copy_files(db, copy), OBJIX_OK);
        ASSERT_EQ(copy.open(), OBJIX_OK);
        EXPECT_EQ(copy.all(), first_numbered(2000));
        ASSERT_EQ(copy.close(), OBJIX_OK);

        EXPECT_EQ(copy_files(db, db), OBJIX_ERR_COPY_FAILED);
        // An empty plan lets the copy succeed while its operations are counted. The count then
        // places the failure near the end of the next, identical copy.
        arm({});
        ASSERT_EQ(copy_files(db, copy), OBJIX_OK);
        arm({fault_kind::fail, operations_counted() - 2});
        EXPECT_EQ(copy_files(db, copy), OBJIX_ERR_COPY_FAILED);
        disarm();
        // The copy before the failing one succeeded under this same name, so the absence of the
        // data file shows that the failure removed it. Nobody can then open a half-made pair.
        EXPECT_FALSE(this_machine().exists(copy.data_path()));
        EXPECT_EQ(db.all(), first_numbered(2000));
    }
}

TEST(objix_clean_cache, writes_within_its_limits_and_saves_at_the_end) {
    using outcome = std::array<std::int32_t, 3>;  // status, looked, written
    // The C function hands back looked, written and status in that order, while outcome begins
    // with the status. It returns 0 even when a limit ends the pass, so the reason has to be read
    // from the status.
    const auto clean = [](const database& db, int seconds, int looked, int written) {
        outcome o{};
        EXPECT_EQ(OBJIX_clean_cache(db.handle, seconds, looked, written, &o[1], &o[2], &o[0]), 0);
        return o;
    };
    database db({.memory = 20'000}), other({.name = "other"});
    ASSERT_EQ(db.start(30), OBJIX_OK);
    const auto slots = std::int32_t(state_word(db.handle, 280));
    // Thirty records fill five containers of six, yet the file is nothing but its header of 1024
    // bytes. The five wait in the cache, and the passes below write 1 + 1 + 0 + 3 of them.
    EXPECT_EQ(this_machine().read(db.data_path()).size(), 1024u);

    // The limit of one write ends the pass: status 4.
    EXPECT_EQ(clean(db, 100, 100, 1), (outcome{4, 1, 1}));
    // Here the limit of two looks ends it, status 3, with one container written on the way.
    EXPECT_EQ(clean(db, 100, 2, 100), (outcome{3, 2, 1}));
    // A time limit of -1 has already run out, but one slot is still looked at before the pass ends
    // with status 5.
    EXPECT_EQ(clean(db, -1, 100, 100), (outcome{5, 1, 0}));
    // A pass cut short by a limit writes containers but does not save, so the file keeps the
    // status of a changed database, which open refuses.
    EXPECT_EQ(word_at(db.data_path(), status_offset), 40u);
    // With room in its limits the pass looks at every slot, writes the last three containers and
    // then saves: status 7.
    EXPECT_EQ(clean(db, 100, 100, 100), (outcome{7, slots, 3}));
    // Nothing has changed since the save, so the pass ends with status 1 before it looks at a
    // slot.
    EXPECT_EQ(clean(db, 100, 100, 100), (outcome{1, 0, 0}));

    // A change that leaves the ram-keys alone keeps this database's own segment file and time.
    const std::string segments = this_machine().read(db.segment_path());
    // Another database is saved in between, so that segments or a time taken from the wrong one
    // would show below.
    ASSERT_EQ(other.start(1), OBJIX_OK);
    ASSERT_EQ(other.close(), OBJIX_OK);
    // The new data has 12 bytes, as "data of 0007" has, so one container is all that changes.
    ASSERT_EQ(db.put("0007", "same length!"), OBJIX_OK);
    EXPECT_EQ(clean(db, 100, 100, 100), (outcome{7, slots, 1}));
    EXPECT_EQ(this_machine().read(db.segment_path()), segments);
    // Taking the handle out leaves null in db, so that nothing closes it a second time. Opening
    // again proves that the unchanged segment file still goes with the changed data file.
    ASSERT_EQ(OBJIX_close(std::exchange(db.handle, nullptr)), OBJIX_OK);
    ASSERT_EQ(db.open(), OBJIX_OK);
    EXPECT_EQ(db.get("0007"), "same length!");
}

TEST(objix_copy, carries_every_record_into_an_empty_database_like_it) {
    database source({.parameters = with_long_records}),
        target({.parameters = with_long_records, .name = "to"});
    ASSERT_EQ(source.start(200), OBJIX_OK);
    ASSERT_EQ(source.put(long_record.first, long_record.second), OBJIX_OK);
    ASSERT_EQ(target.start(50), OBJIX_OK);
    EXPECT_EQ(OBJIX_copy(source.handle, target.handle), OBJIX_ERR_NOT_EMPTY);
    ASSERT_EQ(OBJIX_clear(target.handle), OBJIX_OK);
    // The clear has set the status to 40. Saving puts it back, so that the 40 found after the copy
    // can come from the copy alone.
    ASSERT_EQ(OBJIX_save(target.handle), OBJIX_OK);

    ASSERT_EQ(OBJIX_copy(source.handle, target.handle), OBJIX_OK);
    EXPECT_EQ(word_at(target.data_path(), status_offset), 40u);
    ASSERT_EQ(target.close(), OBJIX_OK);
    ASSERT_EQ(target.open(), OBJIX_OK);
    EXPECT_EQ(target.all(), source.all());
    EXPECT_EQ(target.counts().records, 201u);
    EXPECT_EQ(target.check(), OBJIX_OK);

    // This one is empty but has the tiny parameters, with containers of 400 bytes and not 440, so
    // it is the parameters that are refused.
    database unlike({.name = "unlike"});
    ASSERT_EQ(unlike.start(), OBJIX_OK);
    EXPECT_EQ(OBJIX_copy(source.handle, unlike.handle), OBJIX_ERR_NOT_COMPATIBLE);
}

objix_error load(const database& db, const records& wanted) {
    std::vector<objix::record> loaded;
    // The list is passed on in its own order and with its duplicates, so load itself has to refuse
    // them.
    for (const auto& [key, data] : wanted)
        loaded.push_back({text_bytes(key), text_bytes(data)});
    return objix::load(db.handle, loaded);
}

// Enough records for many containers and ram-key segments, and a long record behind them.
TEST(objix_load, fills_an_empty_database_that_then_changes_like_any_other) {
    database db({.parameters = with_long_records});
    ASSERT_EQ(db.start(), OBJIX_OK);
    records wanted = first_numbered(300);
    // The long key begins with k and sorts behind the digits, which keeps the ascending order that
    // load demands.
    wanted.push_back(long_record);
    ASSERT_EQ(load(db, wanted), OBJIX_OK);
    EXPECT_EQ(db.all(), wanted);
    EXPECT_EQ(db.counts().records, 301u);
    EXPECT_EQ(db.check(), OBJIX_OK);

    EXPECT_EQ(load(db, {numbered(400)}), OBJIX_ERR_NOT_EMPTY);
    // Deletes 0000, 0003 and so on up to 0297, a hundred records. One is added between 0149 and
    // 0151, where 0150 is gone, so 301 - 100 + 1 = 202 remain.
    for (int number = 0; number < 300; number += 3)
        ASSERT_EQ(db.put(numbered(number).first, ""), OBJIX_OK);
    ASSERT_EQ(db.put("0150+", "between"), OBJIX_OK);
    EXPECT_EQ(db.get("0150+"), "between");
    EXPECT_EQ(db.counts().records, 202u);
    EXPECT_EQ(db.check(), OBJIX_OK);
    ASSERT_EQ(db.close(), OBJIX_OK);
    ASSERT_EQ(db.open(), OBJIX_OK);
    EXPECT_EQ(db.get("0299"), numbered(299).second);
}

TEST(objix_load, refuses_what_a_modify_would_and_keys_out_of_order) {
    // Keys may have 2 to 1800 bytes and data 2 to 20, in containers of 2000 bytes.
    database db({.parameters = {4, 100, 2000, 120, 2, 1800, 2, 20}});
    ASSERT_EQ(db.start(), OBJIX_OK);
    // Where a good record stands before the bad one, a load that stored records before it had
    // looked at them all would leave the good one behind, and the check for an empty database
    // would fail.
    const std::pair<records, objix_error> refused[] = {
        {{numbered(2), numbered(1)}, OBJIX_ERR_OPERATION},
        {{numbered(1), numbered(1)}, OBJIX_ERR_OPERATION},
        {{numbered(1), {"k", "data"}}, OBJIX_ERR_KEY_TOO_SHORT},
        {{{std::string(1801, 'k'), "data"}}, OBJIX_ERR_KEY_TOO_LONG},
        {{{std::string(1800, 'k'), "data"}}, OBJIX_ERR_KEY_TOO_LONG},  // fits no container
        {{numbered(1), {"0002", "d"}}, OBJIX_ERR_DATA_LENGTH},
        {{{"0001", std::string(21, 'd')}}, OBJIX_ERR_DATA_LENGTH},
    };
    for (const auto& [wanted, code] : refused) {
        EXPECT_EQ(load(db, wanted), code) << wanted.front().first;
        EXPECT_EQ(db.all(), records{});
    }
    EXPECT_EQ(load(db, {}), OBJIX_OK);
    EXPECT_EQ(db.counts().records, 0u);
}

TEST(objix_load, that_would_outgrow_the_file_changes_nothing) {
    // The file has to stay below 2^31 bytes, which leaves room for (2147483647 - 1024) / 400 =
    // 5368706 containers.
    constexpr std::uint32_t most_containers = (0x7fffffff - 1024) / 400;
    database db;
    ASSERT_EQ(db.start(), OBJIX_OK);
    ASSERT_EQ(db.close(), OBJIX_OK);
    std::filesystem::resize_file(this_machine().host(db.data_path()),
                                 1024 + (most_containers - 1) * 400);
    // The segment file holds the number of containers, and open refuses a number that does not
    // suit the size of the data file. Both are therefore changed together, while the database is
    // closed.
    set_word(db.segment_path(), 24, most_containers - 1);
    ASSERT_EQ(db.open(), OBJIX_OK);

    // A container takes at most eleven of these records, so 100 need ten or more, and there is
    // room for one. The five records loaded next fit into that one.
    EXPECT_EQ(load(db, first_numbered(100)), OS_ERR_DISK_FULL);
    EXPECT_EQ(db.all(), records{});
    ASSERT_EQ(load(db, first_numbered(5)), OBJIX_OK);
    EXPECT_EQ(db.all(), first_numbered(5));
    EXPECT_EQ(db.check(), OBJIX_OK);
    ASSERT_EQ(db.close(), OBJIX_OK);
    EXPECT_EQ(db.open(), OBJIX_OK);
}

TEST(objix_clear, is_a_change_that_frees_every_container) {
    database db;
    ASSERT_EQ(db.start(100), OBJIX_OK);
    ASSERT_EQ(OBJIX_save(db.handle), OBJIX_OK);
    const std::uint32_t containers = db.counts().containers;

    ASSERT_EQ(OBJIX_clear(db.handle), OBJIX_OK);
    EXPECT_EQ(word_at(db.data_path(), status_offset), 40u);
    // Containers are numbered from 1, so the free list begins with the last one. Putting the same
    // records back then uses the freed containers and the file does not grow.
    EXPECT_EQ(state_word(db.handle, 296), containers) << "the head of the free list";
    EXPECT_EQ(db.all(), records{});
    for (const auto& [key, data] : first_numbered(100))
        ASSERT_EQ(db.put(key, data), OBJIX_OK);
    EXPECT_EQ(db.counts().containers, containers);
    EXPECT_EQ(db.counts().records, 100u);
    EXPECT_EQ(db.check(), OBJIX_OK);
}

// Containers 1 and 2 are a long record's, 3 holds 0000 and more, and the last is free.
TEST(objix_damage, is_answered_with_a_status) {
    // A container has a head of 24 bytes and a directory of 120, and its records begin at 144. A
    // record of first_numbered takes 24 bytes there: two lengths of 4, the key of 4 and the data
    // of 12.
    constexpr std::size_t size = 440, area = 24 + 120;
    // The containers begin at 1024, 1464 and 1904, and the free one at 2344.
    constexpr std::size_t first = 1024, chain = first + size, plain = chain + size;
    constexpr std::size_t entries = 236, ramkeys = entries + 23 * 317;
    constexpr std::uint32_t huge = 0xfffffff0;

    database db({.parameters = with_long_records});
    ASSERT_EQ(db.start(), OBJIX_OK);
    ASSERT_EQ(db.put(long_record.first, long_record.second), OBJIX_OK);
    for (const auto& [key, data] : first_numbered(5))
        ASSERT_EQ(db.put(key, data), OBJIX_OK);
    // Behind the long record, "z" gets a container of its own, which its deletion frees.
    ASSERT_EQ(db.put("z", "gone"), OBJIX_OK);
    ASSERT_EQ(db.put("z", ""), OBJIX_OK);
    ASSERT_EQ(db.close(), OBJIX_OK);

    const std::string data = db.data_path(), segments = db.segment_path();
    // One word is overwritten per case. The last three members are the answers expected of open,
    // of check and of a scan; where open fails, the other two stay 0 and are not looked at. For
    // example, a 1 at area + 5 * 24 lies just behind the fifth record: check answers -24, but the
    // scan reads the records without noticing.
    const struct {
        const std::string& file;
        std::size_t offset;
        std::uint32_t value;
        objix_error open, check, scan;
    } cases[] = {
        {data, 36, 0, -13},
        {data, 8, huge, -13},
        {data, 32, 4, -13},
        {data, 40, 1, -35},
        {data, status_offset, 40, -35},
        {data, status_offset, 20, 0, 0, 0},
        {segments, 0, 0, -35},
        {segments, 12, huge, -35},
        {segments, 16, huge, -35},
        {segments, 20, 215, -35},
        {segments, 24, 5, -35},
        {segments, entries + 8, 7, 0, -1, -35},
        {segments, entries + 16, 0, 0, -35, 0},
        {segments, ramkeys, 9, 0, -35, -35},
        {segments, ramkeys + 4, 300, 0, -35, -35},
        {data, plain, 2, 0, -16, -17},
        {data, plain + 8, 2, 0, -25, -17},
        {data, plain + 12, 4, 0, -54, 0},
        {data, plain + 12, huge, 0, -54, -17},
        {data, plain + 16, huge, 0, 0, 0},
        {data, plain + 28, huge, 0, -55, -17},
        {data, plain + 28, area, 0, -35, 0},
        {data, plain + area + 4 * 24 + 4, 13, 0, -23, -17},
        {data, plain + area + 5 * 24, 1, 0, -24, 0},
        {data, first + 8, 0, 0, -18, -17},
        {data, first + area + 4, 255, 0, -17, -17},
        {data, chain, 1, 0, -16, -19},
        {data, chain + 4, 10, 0, -22, -17},
        {data, chain + 4, area + 8 + 100 + 5, 0, -18, -18},
        {data, chain + area + 8, 0, 0, -20, -20},
        {data, plain + size, 1, 0, -16, 0},
        {data, plain + size + 8, 4, 0, -17, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + " at " + std::to_string(c.offset));
        const std::string sound_data = this_machine().read(data);
        const std::string sound_segments = this_machine().read(segments);
        set_word(c.file, c.offset, c.value);
        EXPECT_EQ(db.open(), c.open);
        if (db.handle) {
            records found;
            EXPECT_EQ(db.check(), c.check);
            // "0" sorts before the stored keys, so the scan passes through the plain container and
            // then the long record's two.
            EXPECT_EQ(db.fetch(OBJIX_FETCH_GE, "0", found), c.scan);
            db.close();
        }
        // Opening and closing may write to both files, so both are put back, whichever was
        // damaged.
        this_machine().write(data, sound_data);
        this_machine().write(segments, sound_segments);
    }

    for (const std::string& file : {data, segments}) {
        const std::string sound = this_machine().read(file);
        // One missing byte at the end of either file is enough for open to refuse the pair.
        this_machine().write(file, sound.substr(0, sound.size() - 1));
        EXPECT_EQ(db.open(), OBJIX_ERR_RECOVERY_NEEDED);
        this_machine().write(file, sound);
    }
}

}  // namespace
}  // namespace qv::test
