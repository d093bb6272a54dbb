/*
 * Exercises named semaphores and shared segments, mostly from several processes at once. Child
 * processes report progress with `tell_parent` and the test collects it with `receive`, so each
 * check starts from a known state: workers opened, holder holding, racers done with a round.
 * Memory contents, return codes and exit codes then show who got what. The later tests cover what
 * remains after a holder is killed and how many views one process may have.
 */
#include <gtest/gtest.h>

#include <quillmarsh/os.h>

#include "platform/segment.h"
#include "support/process.h"

using namespace qv;

namespace {

os_handle open_semaphore(const char* name) {
    os_handle handle;
    EXPECT_EQ(OS_open_semaphore(name, &handle), OS_OK);
    return handle;
}

TEST(semaphores, keep_eight_processes_from_losing_an_increment) {
    auto* const counter = static_cast<volatile uint32_t*>(OS_create_segment("counter", 4));
    const os_handle gate = open_semaphore("lock");
    // Taken before any worker starts, so all eight block on their first request until the gate is
    // cleared. Without it the early workers could finish before the late ones had begun, and
    // little would contend.
    OS_set_semaphore(gate);
    std::vector<test::process> workers;
    for (int n = 0; n < 8; ++n)
        workers.emplace_back([] {
            auto* const shared = static_cast<volatile uint32_t*>(OS_get_segment("counter"));
            const os_handle lock = open_semaphore("lock");
            test::tell_parent("ready");
            for (int turn = 0; turn < 125'000; ++turn) {
                ASSERT_EQ(OS_request_semaphore(lock, OS_WAIT_FOREVER), OS_OK);
                *shared = *shared + 1;
                OS_clear_semaphore(lock);
            }
        });
    for (test::process& worker : workers)
        worker.receive();
    OS_clear_semaphore(gate);
    for (test::process& worker : workers)
        EXPECT_EQ(worker.wait(), 0);
    EXPECT_EQ(*counter, 1'000'000u);
}

TEST(semaphores, time_out_while_taken_and_waiting_leaves_them_free) {
    test::speed_up_clock(100);
    for (const char* name : {"named", static_cast<const char*>(nullptr)}) {
        const os_handle semaphore = open_semaphore(name);
        // Waiting does not take the semaphore, which is why the request after it still succeeds at
        // once.
        EXPECT_EQ(OS_wait_semaphore(semaphore, 0), OS_OK);
        EXPECT_EQ(OS_request_semaphore(semaphore, 0), OS_OK);
        EXPECT_EQ(OS_request_semaphore(semaphore, 2), OS_ERR_TIMEOUT);
        EXPECT_EQ(OS_wait_semaphore(semaphore, 2), OS_ERR_TIMEOUT);
        // The wrong kind of close is refused and leaves the semaphore open, as the proper close
        // that follows shows.
        EXPECT_EQ(OS_close_file(semaphore), OS_ERR_INVALID_HANDLE);
        EXPECT_EQ(OS_close_semaphore(semaphore), OS_OK);
        EXPECT_EQ(OS_request_semaphore(semaphore, 0), OS_FAILED);
    }
    os_handle handle;
    EXPECT_EQ(OS_open_semaphore(std::string(124, '/').c_str(), &handle), OS_OK);
    EXPECT_EQ(OS_open_semaphore(std::string(125, '/').c_str(), &handle), OS_ERR_PATH_TOO_LONG);
}

TEST(named_objects, are_gone_with_their_killed_holder_and_unseen_by_other_machines) {
    const auto is_there = [] {
        void* const view = OS_get_segment("s");
        const os_handle semaphore = open_semaphore("s");
        // The holder sets the semaphore and creates the segment, so a process must see both or
        // neither.
        EXPECT_EQ(OS_wait_semaphore(semaphore, 0), view ? OS_ERR_TIMEOUT : OS_OK);
        OS_close_semaphore(semaphore);
        return OS_free_segment(view) == OS_OK ? 2 : 0;
    };
    test::process holder([] {
        OS_create_segment("s", 10);
        OS_set_semaphore(open_semaphore("s"));
        test::tell_parent("holding");
        test::hear_parent();
    });
    holder.receive();
    const test::machine other = test::new_machine("OTHER");
    EXPECT_EQ(test::process({.on = &other}, is_there).wait(), 0);
    EXPECT_EQ(is_there(), 2);
    // Creating fails while the name is in use, even though `is_there` has freed its own view.
    EXPECT_EQ(OS_create_segment("s", 10), nullptr);

    const std::string folder = platform::named_object_folder(test::this_machine().folder());
    EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all);
    holder.kill();
    EXPECT_EQ(is_there(), 0);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(segments, have_one_creator_among_racing_processes) {
    std::vector<test::process> racers;
    for (int n = 0; n < 6; ++n)
        racers.emplace_back([] {
            for (std::string name; !(name = test::hear_parent()).empty();)
                test::tell_parent(OS_create_segment(name.c_str(), 10) ? "created"
                                  : OS_get_segment(name.c_str())      ? "opened"
                                                                      : "neither");
        });
    // Each round uses a new name, so earlier segments cannot decide it. One racer must create and
    // the other five must open.
    for (int round = 0; round < 50; ++round) {
        std::multiset<std::string> outcomes;
        for (test::process& racer : racers)
            racer.send(std::to_string(round));
        for (test::process& racer : racers)
            outcomes.insert(racer.receive());
        EXPECT_EQ(outcomes.count("created"), 1u);
        EXPECT_EQ(outcomes.count("opened"), racers.size() - 1);
    }
}

TEST(segments, are_counted_and_limited_to_256_views) {
    void* const block = OS_create_private_segment(10);
    void* last = nullptr;
    for (int n = 0; n < 256; ++n)
        ASSERT_NE(last = OS_create_segment(std::to_string(n).c_str(), 10), nullptr);
    EXPECT_EQ(OS_create_segment("more", 10), nullptr);
    // The private block is counted with the 256 views, giving 257, but does not use up one of
    // them.
    EXPECT_EQ(OS_dump_allocs(), 257);
    EXPECT_EQ(OS_free_segment(block), OS_FAILED);
    EXPECT_EQ(OS_free_segment(last), OS_OK);
    OS_free_private_segment(block);
    EXPECT_EQ(OS_dump_allocs(), 255);
    // One view was freed, so there is room again and the null comes from the length of the name.
    EXPECT_EQ(OS_create_segment(std::string(119, 'x').c_str(), 10), nullptr);
}

}  // namespace
