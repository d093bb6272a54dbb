// A process that ends while it holds a lock of a local store, or of the named sets, keeps nobody
// else out.
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include <quillmarsh/dc_set.h>
#include <quillmarsh/objst.h>

#include "dc/store/store_fixture.h"
#include "support/process.h"

namespace qv::test {
namespace {

constexpr dc_ident class_39{0, 39}, id_attribute{0, 14}, text_attribute{0, 23};

// The number is copied into the id after its two-byte class, so different numbers give different
// pairs and repeating a number with its text gives the same pair.
dc_obj_handle pair_of(std::uint32_t number, const char* text) {
    dc_object_id id = dc_type_id(17);
    std::memcpy(id.bytes + 2, &number, sizeof number);
    dc_obj_handle object = 0;
    EXPECT_EQ(dc_create(&class_39, &object), DC_OK);
    EXPECT_EQ(dc_put_attr(object, &id_attribute, &id, sizeof id), DC_OK);
    EXPECT_EQ(dc_put_attr(object, &text_attribute, text, int32_t(std::strlen(text))), DC_OK);
    return object;
}

// Needs an open writing transaction. The tests use its answer as a probe: DC_ERR_DUPLICATE_KEY
// means the pair is already in the store, DC_OK that it was not.
dc_error store_pair(std::uint32_t number, const char* text) {
    dc_object_id id = dc_null_id();
    return dc_store_obj(pair_of(number, text), 0, &id, nullptr, nullptr);
}

enum class holding { reading, writing, writing_after_a_store };

// Nothing of a transaction reaches the store before its commit.
class store_ended_holder : public testing::TestWithParam<holding> {};

TEST_P(store_ended_holder, lets_the_first_opener_go_on_and_close) {
    local_store store;
    ASSERT_EQ(store.open(), 0);
    ASSERT_EQ(dc_start_writing(0), DC_OK);
    ASSERT_EQ(store_pair(1, "first"), DC_OK);
    ASSERT_EQ(dc_commit(), DC_OK);

    // The child attaches to the store that this process opened first, takes its lock and reports.
    // It then waits for a word that is never sent, so it still holds the lock when it is killed.
    process holder(
        [](holding what) {
            local_store attached;
            ASSERT_EQ(attached.attach(), 0);
            ASSERT_EQ(what == holding::reading ? dc_start_reading() : dc_start_writing(0), DC_OK);
            if (what == holding::writing_after_a_store) {
                ASSERT_EQ(store_pair(2, "lost"), DC_OK);
            }
            tell_parent("holding");
            hear_parent();
        },
        GetParam());
    // Without waiting for this message the kill could come before the lock is taken, and the test
    // would prove nothing.
    ASSERT_EQ(holder.receive(), "holding");
    holder.kill();

    // Each of these would wait on the lock.
    ASSERT_EQ(dc_start_writing(0), DC_OK);
    ASSERT_EQ(store_pair(3, "after"), DC_OK);
    ASSERT_EQ(dc_commit(), DC_OK);
    EXPECT_EQ(dcst_first_opener_check(&store.handle), 0);
    EXPECT_EQ(dcst_clean_cache(&store.handle, 1), 0);
    store.close();

    // Opens the files left by the close instead of making new ones, so the checks see what really
    // reached the store.
    ASSERT_EQ(store.open(false), 0);
    EXPECT_EQ(OBJIX_check(store.handle.index[0], nullptr, nullptr), OBJIX_OK);
    ASSERT_EQ(dc_start_writing(0), DC_OK);
    // The two committed pairs are refused as duplicates, while "lost" goes in as new, which shows
    // that nothing of the killed transaction was kept. The refusals do not prevent the commit.
    EXPECT_EQ(store_pair(1, "first"), DC_ERR_DUPLICATE_KEY);
    EXPECT_EQ(store_pair(3, "after"), DC_ERR_DUPLICATE_KEY);
    EXPECT_EQ(store_pair(2, "lost"), DC_OK);
    EXPECT_EQ(dc_commit(), DC_OK);
    store.close();
}

INSTANTIATE_TEST_SUITE_P(kinds, store_ended_holder,
                         testing::Values(holding::reading, holding::writing,
                                         holding::writing_after_a_store));

// Killed at each write or flush of its commit, a writer leaves the store either as it was or
// needing recovery, and the first opener goes on to its close.
TEST(store_ended_holder, inside_a_commit_leaves_it_whole_or_needing_recovery) {
    int whole = 0, recovering = 0;
    // Each round kills the writer one write or flush later. The loop has no fixed end: it stops
    // when the commit finishes before the chosen point is reached.
    for (int at = 1;; ++at) {
        local_store store;
        ASSERT_EQ(store.open(), 0);
        ASSERT_EQ(dc_start_writing(0), DC_OK);
        ASSERT_EQ(store_pair(1, "first"), DC_OK);
        ASSERT_EQ(dc_commit(), DC_OK);

        process writer(
            [](int point) {
                local_store attached;
                ASSERT_EQ(attached.attach(), 0);
                ASSERT_EQ(dc_start_writing(0), DC_OK);
                ASSERT_EQ(store_pair(2, "second"), DC_OK);
                ASSERT_EQ(store_pair(3, "third"), DC_OK);
                // Armed only after both pairs are stored, so the points are counted from the start
                // of the commit.
                arm({fault_kind::kill, point});
                EXPECT_EQ(dc_commit(), DC_OK);
                tell_parent(disarm() ? "struck" : "untouched");
            },
            at);
        const std::string last = writer.receive();
        if (last == "untouched")
            break;
        // Makes sure the writer died from the planned kill and not from a failed check of its own.
        ASSERT_EQ(writer.wait(), killed) << at;

        // Kept for later, as only the reopening tells which answer was right: a store that needs
        // recovery must have refused this start. The cancel clears up in either case, so its
        // result is not looked at.
        const dc_error writing = dc_start_writing(0);
        dc_cancel();
        store.close();
        const int32_t reopened = store.open(false);
        if (reopened == OBJST_ERR_RECOVERY_NEEDED) {
            EXPECT_NE(writing, DC_OK) << at;
            ++recovering;
        } else {
            ASSERT_EQ(reopened, 0) << at;
            EXPECT_EQ(OBJIX_check(store.handle.index[0], nullptr, nullptr), OBJIX_OK) << at;
            ASSERT_EQ(dc_start_writing(0), DC_OK);
            // The pair committed earlier must have survived. Whether "second" and "third" are
            // there is left open, since the kill may fall on either side of the point where they
            // count.
            EXPECT_EQ(store_pair(1, "first"), DC_ERR_DUPLICATE_KEY) << at;
            EXPECT_EQ(dc_commit(), DC_OK);
            ++whole;
            store.close();
        }
        // The next round creates the store anew and must not find these files.
        dcst_delete_files(&store.descriptor, 0);
    }
    // Without this the test could pass with no kill ever landing in the middle of an update.
    EXPECT_GT(recovering, 0);
    std::printf("killed at %d points: %d whole, %d needing recovery\n", whole + recovering, whole,
                recovering);
}

TEST(named_sets, go_on_after_a_holder_of_their_semaphore_was_killed) {
    dc_init();
    os_handle kept = OS_NO_HANDLE;
    // Opened here before the child starts and kept open, so the semaphore does not vanish with the
    // killed holder.
    ASSERT_EQ(OS_open_semaphore("DCSET.SEM", &kept), OS_OK);
    process holder([] {
        os_handle lock = OS_NO_HANDLE;
        ASSERT_EQ(OS_open_semaphore("DCSET.SEM", &lock), OS_OK);
        ASSERT_EQ(OS_request_semaphore(lock, 0), OS_OK);
        tell_parent("holding");
        hear_parent();
    });
    ASSERT_EQ(holder.receive(), "holding");
    holder.kill();

    OS_create_dir("C:/queue");
    dc_set_handle set = 0;
    int32_t memory = 0;
    // Opening or creating the set must get past the semaphore that the killed child had requested
    // and not released.
    ASSERT_EQ(dc_set_open_or_create_named("C:/queue/", "q.dat", "q.seg", "q.bdat", "q.bseg", 7,
                                          &set, DC_SET_VALUES, &memory),
              DC_OK);
    EXPECT_EQ(dc_set_close_named("C:/queue/", "q.bdat", "q.bseg", &set), DC_OK);
}

}  // namespace
}  // namespace qv::test
