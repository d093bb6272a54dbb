/*
 * Checks how the holder of an event is identified and how its death is noticed. A holder combines
 * a process id with that process's start time, so a later process with the same id does not pass
 * for it. The first test checks this on a forked child, and the second checks that `event` uses it
 * to take over from a killed process.
 */
#include "platform/holder.h"

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/event.h"
#include "support/process.h"

using namespace qv;
using namespace qv::platform;

namespace {

// The 22nd field of /proc/self/stat.
unsigned long long own_start_time() {
    std::ifstream file("/proc/self/stat");
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    // The second field, the command name, may itself contain blanks and parentheses, so counting
    // starts after the last ")". The two characters skipped are that one and the blank, which
    // makes the next field number 3.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int number = 3; number <= 22; ++number)
        fields >> field;
    return std::stoull(field);
}

TEST(holder, is_gone_once_its_process_ended_or_its_id_went_to_a_later_one) {
    EXPECT_EQ(own_holder(), holder(::getpid()) | holder(own_start_time() << 22));
    EXPECT_FALSE(is_gone(own_holder()));
    EXPECT_FALSE(is_gone(nobody));
    // Flipping bit 22 changes the start time but keeps the process id, just as if the id had been
    // reused.
    EXPECT_TRUE(is_gone(own_holder() ^ (holder(1) << 22)));

    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // Asked for after the fork, so a value inherited from the parent would show up in the
        // comparison below.
        const holder own = own_holder();
        if (::write(pipe_ends[1], &own, sizeof own) == sizeof own)
            ::pause();
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    holder child_holder = nobody;
    ASSERT_EQ(::read(pipe_ends[0], &child_holder, sizeof child_holder), ssize_t(sizeof(holder)));
    EXPECT_NE(child_holder, own_holder());
    EXPECT_FALSE(is_gone(child_holder));

    // Killed, and not yet collected.
    ::kill(child, SIGKILL);
    siginfo_t ended{};
    // WNOWAIT waits for the end but leaves the child uncollected. Its id still exists then, and it
    // must count as gone all the same.
    ASSERT_EQ(::waitid(P_PID, id_t(child), &ended, WEXITED | WNOWAIT), 0);
    EXPECT_TRUE(is_gone(child_holder));
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(is_gone(child_holder));
}

void hold_until_killed(bool for_nobody) {
    event semaphore;
    ASSERT_EQ(semaphore.open_or_create("held", true), OS_OK);
    if (for_nobody)
        semaphore.reset_for_nobody();
    else
        ASSERT_EQ(semaphore.take(milliseconds(0)), event::taking::taken);
    test::tell_parent("holding");
    test::hear_parent();
}

TEST(event, taken_by_a_process_that_ended_is_taken_over_unless_it_was_for_nobody) {
    event semaphore;
    ASSERT_EQ(semaphore.open_or_create("held", true), OS_OK);
    for (const bool for_nobody : {false, true}) {
        test::process holder([](bool nobodys) { hold_until_killed(nobodys); }, for_nobody);
        ASSERT_EQ(holder.receive(), "holding");
        holder.kill();
        if (for_nobody) {
            // An event reset for nobody has no holder whose death could free it, so it stays taken
            // until it is signalled.
            EXPECT_EQ(semaphore.take(milliseconds(0)), event::taking::timed_out);
            EXPECT_FALSE(semaphore.await(milliseconds(0)));
        } else {
            EXPECT_EQ(semaphore.take(std::chrono::seconds(30)), event::taking::taken_over);
            // Taking over makes this process the new holder, so the event is not free for a second
            // take.
            EXPECT_EQ(semaphore.take(milliseconds(0)), event::taking::timed_out);
        }
        semaphore.signal();
        EXPECT_EQ(semaphore.take(milliseconds(0)), event::taking::taken);
        // Leaves the event free for the next round, whose holder takes it without waiting.
        semaphore.signal();
    }
}

}  // namespace
