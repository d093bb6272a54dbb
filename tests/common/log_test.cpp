/*
 * Drives the log from both ends: entries are written, traced, read back and halved, and the alarms
 * raised along the way are read from the shared table as the alarmer would see them. An entry goes
 * to qv.log, then to a file named after the process, and if both are taken only an alarm is left.
 * Alarms need the table to exist first, so tests that look at them create it before they log. Held
 * files, armed faults and parallel child processes force the paths that a normal run would not
 * take.
 */
#include <set>

#include <gmock/gmock.h>

#include <quillmarsh/commo.h>

#include "base/text.h"
#include "support/process.h"

namespace qv::test {
namespace {

using testing::EndsWith;
using testing::MatchesRegex;

const std::string time_stamp = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{2}";

std::string log_text() {
    return this_machine().read("C:\\qv.log");
}

std::string fallback_name() {
    return format("qv%u.log", OS_get_my_pid());
}

// The handle is not closed here, so the file stays taken after the return. ASSERT_EQ needs a void
// function and would leave only this helper, not the test.
void hold(const std::string& path) {
    os_handle file = OS_NO_HANDLE;
    ASSERT_EQ(OS_open_file(path.c_str(), &file, OS_SHARE_READ, 0, true), OS_OK);
}

// The alarmer's side of the table, by its byte offsets.
struct alarmer {
    // Creating the segment is what makes alarms possible: without it alarm_add returns
    // ALARM_NO_TABLE.
    const char* table = static_cast<const char*>(OS_create_segment("alarm", 200 * 356));

    // Byte 68 of a slot is 1 while it is in use. Slot 3 starts at 1068, so its mark is at 1136.
    // Texts come out in slot order, not in order of arrival.
    std::vector<std::string> in_use(int offset) const {
        std::vector<std::string> texts;
        for (int slot = 0; slot < 200; ++slot)
            if (table[slot * 356 + 68] == 1)
                texts.emplace_back(table + slot * 356 + offset);
        return texts;
    }
    std::vector<std::string> texts() const { return in_use(76 + 67); }
};

TEST(log, appends_entries_with_header_text_and_status) {
    EXPECT_EQ(log_put_text("x"), LOG_NO_OPEN_ENTRY);
    // A null text is written as "Error", which the last check of this test finds as the first
    // entry.
    log_write(nullptr, 0);
    process_set_default_type(PROCESS_MAIL);
    // The text is not used as a format, so "%s" comes out as it stands. The status splits into 257
    // and 26, the latter shown as 0x1A/26.
    log_write("100%s", LOG_STATUS_CODE(26, 257));
    EXPECT_THAT(log_text(),
                EndsWith(log_get_stamp()->text + std::string("100%s, mst=257, dts=0x1A/26\n")));
    // Class 77 has no name, so the header has two blanks where the class would be.
    EXPECT_EQ(log_entry(nullptr, 77, "odd class", nullptr), LOG_OK);
    EXPECT_THAT(log_text(),
                MatchesRegex("#QVSTART# ERROR " + time_stamp +
                             format(", PID:%u\n", OS_get_my_pid()) +
                             "Error\n#MAIL# ERROR .*\n#MAIL#  " + time_stamp + ".*\nodd class\n"));
}

TEST(log, shows_the_recent_trace_items_in_the_order_of_their_recording) {
    static const char step[] = "step";
    std::string expected;
    // Of 31 error items the last 30 are kept, so e1 is missing from the expected text. Even items
    // end in a line feed, which must not show up as an empty line.
    for (int n = 1; n <= 31; ++n) {
        log_trace(LOG_TRACE_ERROR, format(n % 2 ? "e%d" : "e%d\n", n).c_str());
        expected += n > 1 ? format(" seg=%05d cl=Err:e%d\n", n, n) : "";
    }
    // Item 32 is pushed out by item 35, the next of its class, although older error items stay.
    // Room is kept by class, while the numbers run across all of them.
    log_trace(LOG_TRACE_PROCESS, "overwritten");
    log_trace(LOG_TRACE_ACTIVITY, step);
    log_trace(9, "~");
    log_trace(LOG_TRACE_PROCESS, nullptr);
    log_set_formatter([](const char*) -> const char* { return nullptr; }, LOG_OWN_ENTRY);
    log_write("first", 0);
    EXPECT_THAT(log_text(), EndsWith(log_get_stamp()->text + expected +
                                     " seg=00033 cl=Act:step\n seg=00034 cl=Unk:?\n"
                                     " seg=00035 cl=Pr :NULL\nfirst\n"));

    // The error items are gone after this, but the numbering goes on: the next item is 36 and
    // takes the place of 34, the earlier one of class 9.
    log_trace_free();
    log_trace(9, nullptr);
    log_set_formatter(nullptr, 0);
    log_stamp stamp;
    log_open_entry("other.log", LOG_CLASS_TRACE, &stamp);
    log_write("second", 0);
    log_close_entry();
    // The activity item now shows the address of step instead of its text, which is why step is a
    // named array.
    EXPECT_EQ(this_machine().read("C:\\other.log"),
              stamp.text + format(" seg=00033 cl=Act: %p\n", step) +
                  " seg=00035 cl=Pr :NULL\n seg=00036 cl=Unk:NULL\nsecond\n");
}

TEST(log, falls_back_to_a_file_of_its_own_and_then_to_an_alarm) {
    speed_up_clock(1000);
    const alarmer alarms;
    hold("qv.log");
    log_stamp stamp;
    EXPECT_EQ(log_entry(nullptr, LOG_CLASS_WARNING + LOG_CLASS_EXCEPTION, "text", &stamp), LOG_OK);
    EXPECT_THAT(
        this_machine().read("C:\\" + fallback_name()),
        MatchesRegex("#QVSTART# WARNING " + time_stamp + ", lf=" + fallback_name() + "\ntext\n"));
    EXPECT_THAT(alarms.texts(),
                testing::ElementsAre(MatchesRegex("Exception class WARNING detected by QVSTART at "
                                                  ".{16}\\.\nCheck the log file qv[0-9]+.log !")));

    // With the fallback taken too, nothing is written and the stamp is emptied. The table still
    // holds a single alarm, now with the new text.
    hold(fallback_name());
    EXPECT_EQ(log_entry(nullptr, LOG_CLASS_EXCEPTION, "text", &stamp), LOG_NOT_WRITTEN);
    EXPECT_STREQ(stamp.text, "");
    EXPECT_THAT(alarms.texts(), testing::ElementsAre(EndsWith("\nError not written to log")));
}

TEST(log, raises_an_alarm_when_a_write_fails) {
    const alarmer alarms;
    // Lets the first write pass and fails the second with a full disk.
    arm({fault_kind::disk_full, 2, writes});
    EXPECT_EQ(log_entry(nullptr, LOG_CLASS_INFO, "text", nullptr), LOG_WRITE_FAILED);
    EXPECT_TRUE(disarm());
    EXPECT_THAT(alarms.texts(), testing::ElementsAre("Log file write error (disk full ?)"));
    EXPECT_THAT(alarms.in_use(76 + 2), testing::ElementsAre("SERVER1"));
}

TEST(log, keeps_the_entries_of_eight_writers_whole) {
    speed_up_clock(2000);
    std::vector<process> writers;
    for (int n = 0; n < 8; ++n)
        writers.emplace_back(
            [](int writer) {
                // Holds each writer until all eight exist, so that they compete for the log.
                hear_parent();
                for (int entry = 0; entry < 200; ++entry) {
                    ASSERT_EQ(log_open_entry(nullptr, LOG_CLASS_INFO, nullptr), LOG_OK);
                    // The entry is put together from two calls with the same number, as in
                    // "3.17=3.17". Another writer's text between them would make the halves
                    // differ.
                    log_put_text(format("%d.%d=", writer, entry).c_str());
                    log_put_text(format("%d.%d", writer, entry).c_str());
                    log_close_entry();
                }
            },
            n);
    for (process& writer : writers)
        writer.send("go");
    for (process& writer : writers)
        EXPECT_EQ(writer.wait(), 0);

    std::string all;
    // Reads every file on the drive, since a writer that finds qv.log taken may turn to a file of
    // its own.
    for (const std::string& name : this_machine().list("C:\\"))
        all += this_machine().read("C:\\" + name);
    const std::vector<std::string_view> lines = split(all, "\n");
    // Eight writers with 200 entries make 1600, each with a header line and a text line.
    ASSERT_EQ(lines.size(), 2U * 1600);
    std::set<std::string_view> seen;
    for (std::size_t n = 0; n < lines.size(); n += 2) {
        const std::vector<std::string_view> halves = split(lines[n + 1], "=");
        ASSERT_TRUE(lines[n].starts_with("#QVSTART# INFO ") && halves.size() == 2 &&
                    halves[0] == halves[1]);
        seen.insert(halves[0]);
    }
    // Counts different numbers, so an entry written twice cannot hide a lost one.
    EXPECT_EQ(seen.size(), 1600U);
}

TEST(alarms, replace_those_like_them_and_wake_the_alarmer) {
    speed_up_clock(1000);
    const auto add = [](int type, const std::string& key, const char* sender) {
        alarm_record record{std::uint8_t(type)};
        set_field(record.text, key);
        return alarm_add(&record, sender);
    };
    EXPECT_EQ(add(2, "a", "one"), ALARM_NO_TABLE);
    const alarmer alarms;
    EXPECT_EQ(add(7, "a", "one"), ALARM_BAD_TYPE);
    // Uses up an event that may already be set, so that the timeout below can only mean that no
    // new one came.
    server_event_wait(SERVER_EVENT_ALARMER, 0);
    // An empty or null sender is accepted with 0 but stores nothing and wakes nobody.
    EXPECT_EQ(add(2, "a", "") | add(0, "a", nullptr), 0);
    EXPECT_EQ(server_event_wait(SERVER_EVENT_ALARMER, 0), SERVER_EVENT_TIMEOUT);
    EXPECT_EQ(add(2, "a", "one") | add(2, "b", "two") | add(3, "a", "two") | add(2, "a", "three"),
              0);
    EXPECT_EQ(server_event_wait(SERVER_EVENT_ALARMER, 0), 0);
    // "three" has the slot of "one" because type and text are the same. Type 3 with the text "a"
    // is a different alarm and keeps its own slot.
    EXPECT_THAT(alarms.in_use(0), testing::ElementsAre("three", "two", "two"));
    EXPECT_EQ(alarm_remove(2, "two"), 0);
    EXPECT_THAT(alarms.texts(), testing::ElementsAre("a", "a"));

    // Two slots are in use here, so before each call n are taken. The call with 199 fills the last
    // one and the call with 200 fails.
    for (int n = 2; n <= 200; ++n)
        ASSERT_EQ(add(4, std::to_string(n), "many"), n < 200 ? 0 : ALARM_TABLE_FULL);
    os_handle lock = OS_NO_HANDLE;
    OS_open_semaphore("alarm", &lock);
    // Holds the table's lock, so both calls below give up waiting, each with its own code.
    OS_set_semaphore(lock);
    EXPECT_EQ(log_raise_alarm("late"), ALARM_TABLE_BUSY);
    EXPECT_EQ(alarm_remove(4, "many"), OS_ERR_TIMEOUT);
}

TEST(log_reading, picks_entries_by_type_and_class) {
    // Static, so that the lambda can reach it without a capture.
    static std::string shown;
    const auto show = [](const char* text, int length) {
        return shown.append(text, length), length;
    };
    int status = 0;
    EXPECT_EQ(log_read(nullptr, -1, -1, show, &status), LOG_READ_FAILED);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(log_read(nullptr, LOG_READ_VERBATIM, -1, show, &status), LOG_READ_DONE);

    const std::string long_line = std::string(257, 'x') + "#MAIL# INFO tail\n";
    // "stray" belongs to no entry and shows up only in the verbatim reading. "#broken" is no valid
    // header, yet it ends the MAIL entry, so b is not shown with it.
    const std::string log =
        "stray\n#MAIL# INFO 1\na\n#broken\nb\n#DUNVIK# ERROR 2\n" + long_line + "#FAXGW# INFO 3\nc";
    this_machine().write("C:\\qv.log", log);
    const std::string rule = std::string(74, '-') + "\n";
    const std::string mail = rule + "MAIL  INFO 1\n  a\n", fax = rule + "FAXGW  INFO 3\n  c";
    const std::tuple<int, int, std::string> cases[] = {
        {LOG_READ_VERBATIM, -1, log},
        {PROCESS_MAIL, -1, mail},
        {-1, LOG_CLASS_INFO, mail + fax},
        {PROCESS_FAXGW, -1, rule + "DUNVIK  ERROR 2\n  " + long_line + fax},
        {99, -1, ""},
        {-1, 99, ""},
    };
    for (const auto& [type, entry_class, expected] : cases) {
        shown.clear();
        EXPECT_EQ(log_read(nullptr, type, entry_class, show, &status), LOG_READ_DONE);
        EXPECT_EQ(shown, expected) << type << ' ' << entry_class;
    }
    // A result other than the length of the piece stops the reading and is passed on in status.
    EXPECT_EQ(log_read(
                  nullptr, -1, -1, [](const char*, int) { return 5; }, &status),
              LOG_READ_REFUSED);
    EXPECT_EQ(status, 5);
}

TEST(log_reading, tells_a_header_line_by_type_and_class_and_blanks_its_marks) {
    const std::tuple<const char*, int, int, int, const char*> cases[] = {
        {"#MAIL# INFO 1994-10-21", PROCESS_MAIL, LOG_CLASS_ANY, 1, " MAIL  INFO 1994-10-21"},
        {"#MAIL# INFO 1994-10-21", PROCESS_ANY_TYPE, LOG_CLASS_INFO, 1, " MAIL  INFO 1994-10-21"},
        {"#MAIL# INFO 1994-10-21", PROCESS_FAXGW, LOG_CLASS_ANY, 0, " MAIL  INFO 1994-10-21"},
        {"#MAIL# INFORMAL", PROCESS_MAIL, LOG_CLASS_INFO, 0, " MAIL  INFORMAL"},
        {"#MAIL# ERROR #3#", PROCESS_ANY_TYPE, LOG_CLASS_ERROR, 1, " MAIL  ERROR #3#"},
        {"#broken", PROCESS_ANY_TYPE, LOG_CLASS_ANY, 0, " broken"},
        {"MAIL# INFO", PROCESS_ANY_TYPE, LOG_CLASS_ANY, 0, "MAIL  INFO"},
    };
    for (const auto& [given, type, entry_class, matches, after] : cases) {
        // Works on a copy because the call blanks the first two # marks in place, even when it
        // returns 0. A third one stays, as in "#3#".
        std::string line = given;
        EXPECT_EQ(log_header_matches(type, entry_class, line.data()), matches) << given;
        EXPECT_EQ(line, after);
    }
}

TEST(log_halving, leaves_the_whole_log_or_its_newer_entries_whatever_fails) {
    EXPECT_EQ(log_halve(nullptr), OS_OK);
    EXPECT_EQ(log_halve("C:\\none\\qv.log"), OS_OK);
    const std::string newer = "#B# INFO\nnew\n";
    // The middle falls among the x's, so the cut has to move on to the next header. "diskette #2"
    // has its mark inside the line and must not be taken for one.
    const std::string whole = "#A# INFO\n" + std::string(9000, 'x') + "\ndiskette #2\n" + newer;
    for (const fault_kind kind : {fault_kind::fail, fault_kind::kill}) {
        int at = 1;
        for (;; ++at) {
            this_machine().write("C:\\qv.log", whole);
            const int code = process({.with_fault = fault{kind, at}}, [] {
                                 const bool halved = log_halve(nullptr) == OS_OK;
                                 // Halving must fail exactly when the fault went off. A killed
                                 // child never gets here and is told by its exit code.
                                 EXPECT_NE(halved, disarm());
                                 return halved ? 0 : 2;
                             }).wait();
            if (code == 0)
                break;
            ASSERT_THAT(code, testing::AnyOf(2, killed));
            ASSERT_THAT(log_text(), testing::AnyOf(whole, newer));
        }
        EXPECT_GT(at, 2);
        EXPECT_EQ(log_text(), newer);
        // No helper file may be left once a run has got through.
        EXPECT_THAT(this_machine().list("C:\\"), testing::ElementsAre("qv.log"));
    }
}

}  // namespace
}  // namespace qv::test
