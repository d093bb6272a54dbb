// A fetch goes to where an object's record was found before only while nothing can have moved it.
#include <map>
#include <random>

#include <quillmarsh/objix.h>

#include "base/text.h"
#include "objst/position_cache.h"
#include "objst/store_test.h"
#include "support/process.h"

namespace qv::test {
namespace {

// The first segment of each object, or "absent", read in one fetch transaction.
std::string fetched(store& db, std::initializer_list<std::uint32_t> numbers) {
    // Each answer is followed by a space, the last one too, and so are the expected texts. Any
    // other failure becomes part of the text, so that a comparison shows it.
    std::string found;
    EXPECT_OK(OBJST_begin_transaction_fetch(db));
    for (const std::uint32_t number : numbers) {
        object one;
        const objst_error rc = db.get(id_numbered(number), one);
        found += rc == OBJIX_ERR_NOT_FOUND ? "absent"
                 : rc == OBJST_OK          ? one.segments.at(0)
                                           : format("error %d", rc);
        found += ' ';
    }
    EXPECT_OK(db.commit());
    return found;
}

// The fetch in SetUp makes db find each record once. Without it there would be no known positions,
// and the tests below could not tell whether stale ones are dropped.
struct known_positions : on_new_store {
    void SetUp() override {
        on_new_store::SetUp();
        ASSERT_OK(db.write({{key(1), {{"a1"}}}, {key(2), {{"b1"}}}, {key(3), {{"c1"}}}}));
        ASSERT_EQ(fetched(db, {1, 2, 3}), "a1 b1 c1 ");
    }
};

TEST_F(known_positions, commits_of_another_process_are_seen_at_the_next_fetch) {
    // The writer has a store of its own in another process, so db is not told of its commits. The
    // messages fix the order: db fetches after each commit, never during one.
    process writer([] {
        store later;
        ASSERT_OK(later.open());
        ASSERT_OK(later.write({{key(1), {{"a2"}}}, {key(2), {}}}));
        tell_parent("replaced and deleted");
        hear_parent();
        ASSERT_OK(later.write({{key(2), {{"b3"}}}, {key(3), {{"c3"}}}}));
        tell_parent("written again");
        hear_parent();
    });
    ASSERT_EQ(writer.receive(), "replaced and deleted");
    EXPECT_EQ(fetched(db, {1, 2, 3}), "a2 absent c1 ");
    writer.send("go on");
    ASSERT_EQ(writer.receive(), "written again");
    EXPECT_EQ(fetched(db, {3, 2, 1}), "c3 b3 a2 ");
    writer.send("end");
    ASSERT_OK(writer.wait());
}

// Within its own transaction db still fetches the committed versions: a1 instead of a2, and object
// 2 although it is deleted there. After the cancel all three are found as before; the write then
// replaces, deletes and adds one each.
TEST_F(known_positions, the_own_transaction_is_seen_as_the_index_has_it) {
    ASSERT_OK(OBJST_begin_transaction_exclu(db));
    ASSERT_OK(db.put(id_numbered(1), {{"a2"}}));
    ASSERT_OK(db.put(id_numbered(2), {}));
    object found;
    ASSERT_OK(db.get(id_numbered(1), found));
    EXPECT_EQ(found.segments.at(0), "a1");
    ASSERT_OK(db.get(id_numbered(2), found));
    ASSERT_OK(OBJST_cancel_transaction(db));
    EXPECT_EQ(fetched(db, {1, 2, 3}), "a1 b1 c1 ");

    ASSERT_OK(db.write({{key(1), {{"a3"}}}, {key(2), {}}, {key(4), {{"d3"}}}}));
    EXPECT_EQ(fetched(db, {1, 2, 3, 4}), "a3 absent c1 d3 ");
}

// The clear goes straight to the index, with no store open in that process, so no commit of an
// object announces it. A position found earlier must not outlive its key.
TEST_F(known_positions, a_clear_of_the_index_by_another_opener_is_seen) {
    process clearer([] {
        objix_handle index = nullptr;
        ASSERT_OK(OBJIX_open(&index, "sts", OBJIX_compare_keys, OBJIX_copy_key));
        ASSERT_OK(OBJIX_write_lock(index));
        ASSERT_OK(OBJIX_clear(index));
        ASSERT_OK(OBJIX_unlock(index));
        ASSERT_OK(OBJIX_close(index));
    });
    ASSERT_OK(clearer.wait());
    EXPECT_EQ(fetched(db, {1, 2, 3}), "absent absent absent ");
}

dc_object_id random_id(std::mt19937& random) {
    // At most 6000 ids: 2000 of local length, and 2000 numbers of nine bytes with 0 or 1 in the
    // last. They come back often, and some differ in that byte alone.
    dc_object_id id = id_numbered(random() % 2000, random() % 2 ? DC_ID_LOCAL_LENGTH : 9);
    if (id.length == 9)
        id.bytes[8] = std::uint8_t(random() % 2);
    return id;
}

TEST(position_cache, answers_as_a_map_of_what_it_was_told_until_the_mark_moves) {
    objst::position_cache cache;
    std::map<std::string, objst::position> model;
    objst::index_mark mark{.committed_end = 1024, .index = {}};
    std::mt19937 random(7);
    for (int step = 0; step < 200000; ++step) {
        const dc_object_id id = random_id(random);
        const std::string name = text_of(id);
        switch (random() % 8) {
        case 0:
            cache.forget(mark, id);
            model.erase(name);
            break;
        case 1:
        case 2: {
            const auto at = objst::position(random());
            cache.remember(mark, id, at);
            model[name] = at;
            break;
        }
        case 3:
            // Only steps 3, 1003, 2003 and so on can move the mark, about 25 times in all, which
            // gives the cache time to fill. The find has to come before the size check below: size
            // takes no mark, so the cache hears of the new one only here.
            if (step % 1000 == 3) {
                ++mark.index.inserts;
                model.clear();
                objst::position at = 0;
                ASSERT_FALSE(cache.find(mark, id, at)) << step;
            }
            break;
        default: {
            objst::position at = 0;
            const bool known = cache.find(mark, id, at);
            ASSERT_EQ(known, model.contains(name)) << step;
            if (known) {
                ASSERT_EQ(at, model[name]) << step;
            }
        }
        }
        ASSERT_EQ(cache.size(), model.size()) << step;
    }
}

TEST(position_cache, stops_taking_ids_at_its_bound_but_follows_those_it_has) {
    objst::position_cache cache;
    const objst::index_mark mark{};
    const std::uint32_t most = objst::position_cache::most_entries;
    // Runs to most inclusive, one id more than the cache takes, so the last is left out. An id
    // already held must still get its new position, here 55 for 5, or a find would answer the old
    // one.
    for (std::uint32_t number = 0; number <= most; ++number)
        cache.remember(mark, id_numbered(number), number);
    EXPECT_EQ(cache.size(), most);
    objst::position at = 0;
    EXPECT_FALSE(cache.find(mark, id_numbered(most), at));
    cache.remember(mark, id_numbered(5), 55);
    ASSERT_TRUE(cache.find(mark, id_numbered(5), at));
    EXPECT_EQ(at, 55u);
}

}  // namespace
}  // namespace qv::test
