/*
 * Runs the process table against real processes: a fixture makes the test itself the starter, and
 * copies of a small server attach to the shared table, report states and obey stop requests. Since
 * the other side runs on its own, states and exits are polled until they appear instead of being
 * read once. Slots are filled in the order of the starts, with the starter in slot 0, and the
 * tests address entries by that number. Further tests cover a missing table, a damaged one, names
 * and server events.
 */
#include <gmock/gmock.h>

#include <quillmarsh/commo.h>

#include "base/bytes.h"
#include "support/process.h"

namespace qv::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

std::vector<process_entry> entries() {
    // The callback has no room for a capture, so the lambda reaches the vector because it is
    // static. It must be cleared first, or entries of an earlier call would remain.
    static std::vector<process_entry> seen;
    seen.clear();
    EXPECT_EQ(process_for_each([](process_entry* entry) { seen.push_back(*entry); }), OS_OK);
    return seen;
}

bool reaches(int slot, process_state state) {
    // Takes a fresh copy of the table on each try; at() throws for a slot that the table does not
    // have.
    return eventually([&] { return entries().at(slot).state == state; });
}

bool ends(os_pid pid) {
    return eventually([&] { return OS_check_process(pid) != OS_OK; });
}

std::vector<std::pair<process_type, process_state>> listing(int count) {
    std::vector<process_list_item> items(count);
    // Starts at -1, so a call that leaves the count unset does not pass for an empty list.
    std::int32_t listed = -1;
    EXPECT_EQ(process_list(items.data(), count, &listed), OS_OK);
    std::vector<std::pair<process_type, process_state>> result;
    for (const process_list_item& item : std::span(items).first(listed))
        result.emplace_back(item.type, item.state);
    return result;
}

struct starter : testing::Test {
    void SetUp() override {
        speed_up_clock(100);
        create_symlink(built("tests/common/sample_server"), this_machine().host("C:\\server.exe"));
        // Four slots leave three for started processes, because the starter takes slot 0.
        ASSERT_EQ(process_table_create(4), OS_OK);
    }

    static os_pid start(const char* behaviour, process_type type) {
        os_pid pid = 0;
        EXPECT_EQ(process_start("server.exe", behaviour, OS_PRIORITY_NORMAL, type, &pid), OS_OK);
        return pid;
    }
};

TEST_F(starter, lays_the_table_out_in_slots_of_476_bytes) {
    ASSERT_EQ(create_new_entry(77, PROCESS_IDLE, "a_long_program.exe", "-x", 1, PROCESS_MAIL), 0);
    const auto* table = static_cast<const char*>(OS_get_segment("process"));
    // Reads a little-endian number at a byte offset within a slot: slot 1, offset 424 is byte 476
    // + 424 = 900 of the segment.
    const auto word = [&](int slot, int offset) {
        return byte_reader(bytes_at(table + slot * 476 + offset, 4)).read<le32>().value();
    };
    EXPECT_EQ(word(0, 0), OS_get_my_pid());
    EXPECT_STREQ(table + 4, "qvstart.exe");
    EXPECT_THAT((std::vector{word(0, 424), word(0, 436)}), ElementsAre(2, 2));
    // The name has 13 bytes, from 4 to 16, so 12 characters and the terminator fit before the
    // arguments at 17.
    EXPECT_STREQ(table + 476 + 4, "a_long_progr");
    EXPECT_STREQ(table + 476 + 17, "-x");
    // Offset 420 holds the type and 424 the state. Slot 4 lies behind the four real ones and
    // carries state 10, which marks the end of the table.
    EXPECT_THAT((std::vector{word(1, 0), word(1, 420), word(1, 424), word(1, 436), word(4, 424)}),
                ElementsAre(77, 11, 4, 1, 10));
}

TEST_F(starter, logs_that_the_table_is_full) {
    // Entries that have ended still hold their slots: three fill the table and the fourth is
    // refused.
    for (const os_rc expected : {OS_OK, OS_OK, OS_OK, OS_FAILED})
        EXPECT_EQ(create_new_entry(0, PROCESS_ENDED, "x.exe", "", 0, PROCESS_MAIL), expected);
    EXPECT_THAT(this_machine().read("C:\\qv.log"),
                HasSubstr("\nQVPROCESS: create_new_entry: no free entries.\n"));
    // Another process cannot create the table a second time while this one exists.
    EXPECT_EQ(process([] { return process_table_create(4) == OS_FAILED ? 0 : 1; }).wait(), 0);
}

TEST_F(starter, stops_an_idle_process_at_once_and_a_busy_one_at_its_next_report) {
    const os_pid idle = start("idle", PROCESS_MAIL);
    const os_pid other = start("idle", PROCESS_MAIL);
    const os_pid busy = start("busy", PROCESS_FORUM);
    ASSERT_TRUE(reaches(1, PROCESS_IDLE) && reaches(2, PROCESS_IDLE) && reaches(3, PROCESS_ACTIVE));
    // The state text is cut to 20 characters; the server reports a longer one.
    EXPECT_STREQ(entries()[3].state_text, "a text beyond twenty");
    EXPECT_EQ(process_any_running(0), 1);

    EXPECT_EQ(process_stop(PROCESS_LIBRARY, -1), 184);
    // The second argument picks a slot, so the other mail process in slot 2 must live on; -1
    // leaves the choice to the type.
    EXPECT_EQ(process_stop(PROCESS_MAIL, 1), 0);
    // Waiting here fixes the order of the two log entries that are compared below.
    EXPECT_TRUE(ends(idle));
    EXPECT_EQ(process_stop(PROCESS_FORUM, -1), 0);
    EXPECT_TRUE(ends(busy));
    EXPECT_EQ(entries()[3].state, PROCESS_ENDED);
    EXPECT_EQ(OS_check_process(other), OS_OK);
    EXPECT_THAT(this_machine().read("C:\\qv.log"),
                testing::MatchesRegex("#MAIL# INFO [^\n]*\nshutting down\n"
                                      "#FORUM# INFO [^\n]*\nshutting down\n"));

    // A process that was stopped on request does not count as failed, so it needs the restart by
    // type.
    EXPECT_EQ(process_restart_failed(true), 0);
    EXPECT_EQ(entries()[3].state, PROCESS_ENDED);
    EXPECT_EQ(process_restart_type(PROCESS_FORUM), 0);
    EXPECT_TRUE(reaches(3, PROCESS_ACTIVE));
}

TEST_F(starter, finds_killed_processes_dead_and_starts_them_again) {
    const os_pid first = start("idle", PROCESS_MTA);
    start("fail", PROCESS_RTS);
    os_pid none = 1;
    // The pid is set to 0 on failure, yet the attempt keeps an entry: it appears in the listing
    // below as the pair 11, 9.
    EXPECT_EQ(process_start("absent.exe", "idle", 0, PROCESS_MAIL, &none), OS_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(none, 0U);
    ASSERT_TRUE(reaches(1, PROCESS_IDLE) && reaches(2, PROCESS_FAILURE));

    process_kill_all();
    ASSERT_TRUE(ends(first));
    // The killed process is listed with state 7 although its entry still says idle, because the
    // listing checks whether the process lives.
    EXPECT_THAT(listing(9),
                ElementsAre(std::pair(0, 2), std::pair(7, 7), std::pair(8, 7), std::pair(11, 9)));
    EXPECT_EQ(entries()[1].state, PROCESS_IDLE) << "a listing changes nothing";
    char name[8];
    EXPECT_EQ(process_check_failed(name, sizeof name), 2);
    EXPECT_STREQ(name, "MTA");
    EXPECT_STREQ(entries()[1].state_text, "waiting");
    EXPECT_EQ(process_any_running(1), 0);

    // The missing program makes the call report an error, but the process in slot 1 must be
    // started again all the same, under a new pid.
    EXPECT_EQ(process_restart_failed(false), OS_ERR_FILE_NOT_FOUND);
    EXPECT_TRUE(reaches(1, PROCESS_IDLE));
    EXPECT_NE(entries()[1].pid, first);
}

TEST_F(starter, passes_progress_to_the_owner) {
    const os_pid pid = start("busy", PROCESS_MAIL);
    // The server sets its progress callback before its first report, so an active state means that
    // the callback is ready.
    ASSERT_TRUE(reaches(1, PROCESS_ACTIVE));
    EXPECT_EQ(process_set_progress(OS_get_my_pid(), 42), 0);
    EXPECT_EQ(process_set_progress(pid, 42), 1);
    // The other process writes the log in its own time, so the file may not exist at the first
    // tries.
    EXPECT_TRUE(eventually([] {
        return this_machine().exists("C:\\qv.log") &&
               this_machine().read("C:\\qv.log").ends_with("progress, mst=42, dts=0x0/0\n");
    }));
}

TEST(process_table, is_there_while_the_starter_lives) {
    speed_up_clock(1000);
    EXPECT_FALSE(process_table_exists() || process_any_listed());
    EXPECT_EQ(process_attach(nullptr), OS_FAILED);
    EXPECT_EQ(process_stop(PROCESS_ANY_TYPE, -1), OS_FAILED);
    EXPECT_EQ(process_report_state(PROCESS_ACTIVE, ""), PROCESS_ACTIVE);
    EXPECT_EQ(create_new_entry(1, PROCESS_IDLE, "", "", 0, 0), OS_FAILED);
    EXPECT_THAT(this_machine().read("C:\\qv.log"), HasSubstr("process_table = 0."));

    // The child waits for a word after creating the table, which keeps the table alive while the
    // parent looks at it. Reporting a failure then ends the starter with exit code 1.
    process starter([] {
        process_table_create(1);
        tell_parent("up");
        hear_parent();
        process_report_state(PROCESS_FAILURE, "");
    });
    starter.receive();
    EXPECT_TRUE(process_table_exists() && process_any_listed());
    starter.send("fail");
    EXPECT_EQ(starter.wait(), 1);
    EXPECT_FALSE(process_table_exists() || process_any_listed());
}

TEST(process_table, lets_a_started_process_kill_the_starter) {
    speed_up_clock(1000);
    process_kill_starter();  // without a table: nothing to do
    // This child is sent no word, so it is the kill that ends its wait.
    process starter([] {
        process_table_create(2);
        tell_parent("up");
        hear_parent();
    });
    starter.receive();
    ASSERT_EQ(process_attach(nullptr), OS_OK);
    process_kill_starter();
    EXPECT_EQ(starter.wait(), killed);
}

TEST(process_table, lists_command_processes_and_stays_inside_a_table_without_an_end) {
    // 500 bytes hold one slot of 476 and 24 bytes more, and no end mark. A walk that trusts the
    // mark alone would leave the segment.
    std::memset(OS_create_segment("process", 500), 0, 500);
    process gone([] {});
    gone.wait();
    *static_cast<os_pid*>(OS_create_segment("netbcmd", 4)) = OS_get_my_pid();
    // Ten pids fit into 40 bytes, and 9 is the last index. The dead process is listed with state
    // 7, the living one with state 1.
    auto* remote = static_cast<os_pid*>(OS_create_segment("remcmd", 40));
    remote[3] = gone.pid();
    remote[9] = OS_get_my_pid();
    EXPECT_THAT(listing(99), ElementsAre(std::pair(23, 1), std::pair(24, 7), std::pair(24, 1)));
    // The list stops at the size of the caller's array, although three items are there.
    EXPECT_EQ(listing(2).size(), 2U);
}

TEST(process_names, are_found_both_ways_and_empty_out_of_range) {
    for (const auto& [name, type] :
         {std::pair{"server", 1}, {"Storage", 29}, {"DUNVIK", 33}, {"x", -1}})
        EXPECT_EQ(process_type_by_name(name), type);
    char cut[5] = "....";
    // The full name is returned, while the buffer gets at most 3 characters and no terminator: the
    // fourth dot stays.
    EXPECT_STREQ(process_state_name(PROCESS_SHUTDOWN_PENDING, cut, 3), "SHUTDOWN PENDING");
    EXPECT_STREQ(cut, "SHU.");
    for (const int number : {-1, 35, 1 << 30})
        EXPECT_EQ(std::string(process_type_name(number, nullptr, 0)) +
                      process_state_name(number, nullptr, 0),
                  "");
}

TEST(server_events, carry_one_signal_between_processes) {
    // Waiting on an event that is not open must fail at once, even with no time limit; otherwise
    // the test would hang here.
    for (const int index : {-1, 3, 19})
        EXPECT_EQ(server_event_wait(index, OS_WAIT_FOREVER), OS_FAILED);
    EXPECT_EQ(server_event_open(19), OS_FAILED);
    ASSERT_EQ(server_event_open_all(), 0);
    EXPECT_EQ(server_event_wait(SERVER_EVENT_MTA, 0), SERVER_EVENT_TIMEOUT);

    process waker([] { return server_event_open(10) | server_event_close(10); });
    EXPECT_EQ(server_event_wait(SERVER_EVENT_MTA, OS_WAIT_FOREVER), 0);
    EXPECT_EQ(waker.wait(), 0);
    // The one signal was used up by the wait before, so this wait times out.
    EXPECT_EQ(server_event_wait(SERVER_EVENT_MTA, 0), SERVER_EVENT_TIMEOUT);
}

}  // namespace
}  // namespace qv::test
