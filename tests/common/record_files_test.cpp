/*
 * Tests files of fixed-length records together with the window, a caller's buffer that mirrors
 * some of the records as rows. The main test applies random operations to a file and to a model in
 * memory and compares count, window and marks after each step. The others use small files to fix
 * the limits of a window, the current row after deletes, the letter search, temporary files and
 * copying. The current record is first + row, and the calls that delete or search change both
 * variables.
 */
#include <random>

#include <gmock/gmock.h>

#include "common/toolkit/record_files.h"
#include "support/faults.h"
#include "support/machine.h"

namespace qv::test {
namespace {

using namespace common;

using record = std::vector<std::uint8_t>;
// A row is one mark byte followed by 5 bytes of the record, taken from offset 2. As 2 + 5 = 7, the
// shown part ends exactly at the end of the record.
constexpr int length = 7, rows = 4, shown = 5, record_offset = 2, row_size = shown + 1;

record numbered(int number) {
    record bytes(length);
    // Record 0 is abcdefg and record 1 is hijklmn. The content repeats after 26 numbers, so
    // neighbours differ.
    for (int at = 0; at < length; ++at)
        bytes[std::size_t(at)] = std::uint8_t('a' + (number * 7 + at) % 26);
    return bytes;
}

std::string joined(const std::vector<record>& records) {
    std::string bytes;
    for (const record& each : records)
        bytes.append(each.begin(), each.end());
    return bytes;
}

// The rows that the window should hold over the model's records.
record window_of(const std::vector<record>& records, const std::vector<bool>& marks, int first) {
    // Starts with zeros, which is what rows past the last record must contain.
    record expected(rows * row_size, 0);
    for (int row = 0; row < rows && first + row < int(records.size()); ++row) {
        const std::size_t at = std::size_t(row) * row_size;
        // Marks belong to record numbers, not to rows, so they are looked up at first + row.
        expected[at] = marks[std::size_t(first + row)] ? 1 : 0;
        std::copy_n(records[std::size_t(first + row)].begin() + record_offset, shown,
                    expected.begin() + std::ptrdiff_t(at) + 1);
    }
    return expected;
}

TEST(record_files, agree_with_a_model_under_appends_replacements_deletes_and_window_moves) {
    std::vector<record> model;
    for (int number = 0; number < 10; ++number)
        model.push_back(numbered(number));
    // The 4 extra bytes make 74, and 74 / 7 gives 10 whole records.
    this_machine().write("C:\\records", joined(model) + "rest");

    int count = 0;
    const int file = rf_open("C:\\records", length, count);
    ASSERT_GE(file, 0);
    EXPECT_EQ(count, 10);
    record window(rows * row_size);
    const int mark_count = 200;
    ASSERT_EQ(rf_setup_window(file,
                              {.record_offset = record_offset,
                               .row_offset = 1,
                               .row_size = row_size,
                               .shown = shown,
                               .rows = rows,
                               .mark_count = mark_count},
                              window),
              0);
    // Has one flag for each of the 200 marks that the window was set up with, also for records
    // that do not exist yet.
    std::vector<bool> marks(mark_count);
    rf_fill_window(file, 0);
    // The rest after the last whole record is overwritten by the first append.

    std::mt19937 random(13);
    // The fixed seed repeats the same steps in each run, so the step number in a message is enough
    // to find a failure again.
    int first = 0, row = 0, next_number = 10;
    for (int step = 0; step < 600; ++step) {
        const int size = int(model.size());
        // Avoids a division by zero when there are no records.
        const int pick = size == 0 ? 0 : int(random() % std::uint32_t(size));
        switch (random() % 6) {
        case 0:
            ASSERT_EQ(rf_append(file, numbered(next_number), random() % 2 == 0), 0);
            model.push_back(numbered(next_number++));
            // An append is followed by an explicit fill, as the new record may belong in a row
            // that was empty.
            rf_fill_window(file, first);
            break;
        case 1:
            if (size == 0)
                break;
            // No fill follows here, so the replacement itself must refresh a row that shows the
            // record. The same holds for setting and clearing marks.
            ASSERT_EQ(rf_replace(file, pick, numbered(next_number)), 0);
            model[std::size_t(pick)] = numbered(next_number++);
            break;
        case 2: {
            // Deleting stops below 6 records, so the model keeps at least 5. Deleting down to
            // nothing has a test of its own.
            if (size == 0 || size < 6)
                break;
            const int current = first + row;
            ASSERT_EQ(rf_delete(file, pick, row, first), 0);
            // The marks move up with their records, and a clear one enters at the end to keep 200.
            model.erase(model.begin() + pick);
            marks.erase(marks.begin() + pick);
            marks.push_back(false);
            // The current record keeps its identity if one before it goes: with current 5 and pick
            // 2 it becomes 4. If it was the last, it moves to the new last one: of 10 records,
            // current 9 and pick 9 give 8, which is size - 2.
            const int expected = std::min(current > pick ? current - 1 : current, size - 2);
            ASSERT_EQ(first + row, expected) << "step " << step;
            ASSERT_TRUE(row >= 0 && row < rows && first >= 0) << "step " << step;
            break;
        }
        case 3:
            // The first row may be as late as the last record, which leaves the other rows empty.
            first = size == 0 ? 0 : int(random() % std::uint32_t(size));
            row = 0;
            rf_fill_window(file, first);
            break;
        case 4:
            if (pick < mark_count && size > 0) {
                rf_set_mark(file, pick);
                marks[std::size_t(pick)] = true;
            }
            break;
        default:
            if (pick < mark_count && size > 0) {
                rf_clear_mark(file, pick);
                marks[std::size_t(pick)] = false;
            }
        }
        ASSERT_EQ(rf_record_count(file), int(model.size())) << "step " << step;
        ASSERT_EQ(rf_window_first(file), first) << "step " << step;
        ASSERT_EQ(window, window_of(model, marks, first)) << "step " << step;
        // Counts the marks of records outside the window too.
        ASSERT_EQ(rf_count_marks(file), int(std::ranges::count(marks, true)));
    }
    EXPECT_EQ(this_machine().read("C:\\records"), joined(model));

    record part(3);
    // Offset 4 and 3 bytes reach exactly the end of the 7; offset 5 would need an eighth byte and
    // is refused below.
    EXPECT_EQ(rf_read(file, int(model.size()) - 1, 4, part), 0);
    EXPECT_EQ(part, record(model.back().begin() + 4, model.back().end()));
    EXPECT_EQ(rf_read(file, int(model.size()), 0, part), rf_failed);
    EXPECT_EQ(rf_read(file, 0, 5, part), rf_failed);
    EXPECT_EQ(rf_replace(file, int(model.size()), numbered(0)), rf_failed);
    EXPECT_EQ(rf_append(file, record(3)), rf_failed);
    rf_close(file);
    EXPECT_TRUE(this_machine().exists("C:\\records"));
    // A closed file has no records to count; the call must cope with a number that is no longer in
    // use.
    EXPECT_EQ(rf_record_count(file), 0);
}

TEST(record_files, refuse_a_window_that_reaches_outside_a_record_or_its_rows) {
    this_machine().write("C:\\short", std::string(1000, 'x'));
    int count = 0;
    const int file = rf_open("C:\\short", 52, count);
    // 19 records of 52 bytes take 988 bytes, and the last 12 are not counted.
    EXPECT_EQ(count, 19);
    record rows_buffer(4 * 10);
    // Reaches both limits exactly: 42 + 10 = 52 bytes of the record and 4 rows of 10 in a buffer
    // of 40.
    const rf_window_setup fits{.record_offset = 42, .row_size = 10, .shown = 10, .rows = 4};
    EXPECT_EQ(rf_setup_window(file, fits, rows_buffer), 0);
    // The first three each go past one limit: 43 + 10 = 53 bytes of a record, 1 + 10 = 11 bytes of
    // a row, 5 * 10 = 50 bytes of the buffer. The fourth wants marks with row_offset left at 0.
    for (const rf_window_setup& bad : {
             rf_window_setup{.record_offset = 43, .row_size = 10, .shown = 10, .rows = 4},
             rf_window_setup{.row_offset = 1, .row_size = 10, .shown = 10, .rows = 4},
             rf_window_setup{.row_size = 10, .shown = 10, .rows = 5},
             rf_window_setup{.row_size = 10, .shown = 9, .rows = 4, .mark_count = 5},
         })
        EXPECT_EQ(rf_setup_window(file, bad, rows_buffer), rf_failed);
    EXPECT_EQ(rf_open("C:\\missing", 52, count), rf_failed);
    EXPECT_EQ(rf_setup_window(file + 1000, fits, rows_buffer), rf_failed);
    rf_close_all();
}

TEST(record_files, move_the_current_row_up_when_its_record_goes) {
    this_machine().write("C:\\three", "aaabbbccc");
    int count = 0;
    const int file = rf_open("C:\\three", 3, count);
    record window(2 * 3);
    ASSERT_EQ(rf_setup_window(file, {.row_size = 3, .shown = 3, .rows = 2}, window), 0);
    int first = 1, row = 1;
    rf_fill_window(file, first);
    // The current record 2 is the last and goes, so the row moves up from 1 to 0 while the window
    // stays at 1. Its second row has no record any more and becomes zeros.
    ASSERT_EQ(rf_delete(file, 2, row, first), 0);
    EXPECT_EQ(this_machine().read("C:\\three"), "aaabbb");
    EXPECT_EQ(std::pair(first, row), std::pair(1, 0));
    EXPECT_EQ(std::string(window.begin(), window.end()), std::string("bbb\0\0\0", 6));
    ASSERT_EQ(rf_delete(file, 0, row, first), 0);
    ASSERT_EQ(rf_delete(file, 0, row, first), 0);
    // An empty file is told by first = -1, so that first + row points before any record.
    EXPECT_EQ(std::pair(first, row), std::pair(-1, 0));
    EXPECT_EQ(rf_record_count(file), 0);
    EXPECT_EQ(rf_delete(file, 0, row, first), rf_failed);
    rf_close(file);
}

TEST(record_files, search_by_the_first_letter_in_upper_case_wrapping_to_the_start) {
    std::string records;
    // The bytes 0x82 and 0x90 are a small and a capital e with an acute accent in the PC code
    // page. They match each other, but not a plain e.
    for (const char* name : {"apple ", "eel   ", "\x82t\xe9   ", "Emu   ", "fig   ", "\x90tat  "})
        records += name;
    this_machine().write("C:\\names", records);
    int count = 0;
    const int file = rf_open("C:\\names", 6, count);
    record window(2 * 6);
    ASSERT_EQ(rf_setup_window(file, {.row_size = 6, .shown = 6, .rows = 2}, window), 0);
    int first = 0, row = 0;
    rf_fill_window(file, 0);
    // The search begins after the current record and moves the window by whole pages of two rows.
    // From record 1, E skips record 2 and finds 3, which is first 2 and row 1; the next e wraps
    // round to 1.
    const std::tuple<std::uint8_t, int, int> steps[] = {
        {'e', 0, 1}, {'E', 2, 1}, {'e', 0, 1}, {0x82, 2, 0}, {0x90, 4, 1}, {0x82, 2, 0},
    };
    for (const auto& [letter, want_first, want_row] : steps) {
        EXPECT_EQ(rf_search_letter(file, letter, row, first), 0) << letter;
        EXPECT_EQ(std::pair(first, row), std::pair(want_first, want_row)) << letter;
    }
    // A letter that is not found returns 1 and leaves first, row and the window as they were.
    EXPECT_EQ(rf_search_letter(file, 'z', row, first), 1);
    EXPECT_EQ(std::pair(first, row), std::pair(2, 0));
    EXPECT_EQ(std::string(window.begin(), window.begin() + 6), "\x82t\xe9   ");
    EXPECT_EQ(rf_upper_case(0x94), 0x99);
    EXPECT_EQ(rf_upper_case(0xE9), 0xE9);

    // Rows grow to 7 bytes, one for the mark and 6 for the record, so a new buffer and a new setup
    // are needed.
    record marked_rows(2 * 7);
    ASSERT_EQ(rf_setup_window(
                  file, {.row_offset = 1, .row_size = 7, .shown = 6, .rows = 2, .mark_count = 6},
                  marked_rows),
              0);
    EXPECT_EQ(rf_marks_from_file(file), 0);
    EXPECT_EQ(rf_count_marks(file), 6);
    rf_clear_marks(file);
    EXPECT_EQ(rf_count_marks(file), 0);
    rf_close(file);
}

TEST(record_files, make_temporary_files_that_go_when_closed) {
    // Each character is a digit in base 36, with an underscore in place of Z. Day 21 is L, hour 14
    // is E and 35 is the underscore; months count from 0, so 10 becomes 9.
    EXPECT_EQ(rf_temp_name(1994, 10, 21, 14, 5, 7, 35, ".tmp"), "FM9LE57_.tmp");
    // Values above 35 wrap: minute 40 gives 4 and second 59 gives 23, which is N. The extension is
    // cut to four characters with its dot.
    EXPECT_EQ(rf_temp_name(2026, 1, 2, 3, 40, 59, 10, ".longer"), "FI0234NA.lon");

    os_handle kept = OS_NO_HANDLE;
    const std::string first = rf_make_temp_file(".tmp", true, kept);
    // Starts at 0, so the check below sees that the call really stores OS_NO_HANDLE.
    os_handle closed = 0;
    const std::string second = rf_make_temp_file(".tmp", false, closed);
    ASSERT_THAT(first, testing::MatchesRegex("F[0-9A-Y_]{7}\\.tmp"));
    EXPECT_NE(first, second);
    EXPECT_EQ(closed, OS_NO_HANDLE);
    EXPECT_TRUE(this_machine().exists("C:\\" + second));

    int count = 0;
    const int file = rf_open(kept, first, 4, count, true);
    // The open handle itself serves as the file number, and the last argument of the open asks for
    // removal at the close.
    ASSERT_EQ(file, kept);
    ASSERT_EQ(rf_append(file, record{1, 2, 3, 4}), 0);
    EXPECT_EQ(this_machine().read("C:\\" + first), "\x01\x02\x03\x04");
    rf_close(file);
    EXPECT_FALSE(this_machine().exists("C:\\" + first));

    // The whole path names the file to remove, however long.
    const std::string folder = "C:\\" + std::string(70, 'd');
    this_machine().write(folder + "\\records", "abcd");
    // This file bears the first 64 characters of the long path. If the path to remove were cut
    // there, this file would go instead of the right one.
    this_machine().write(folder.substr(0, 64), "not this one");
    const int named = rf_open(folder + "\\records", 4, count, true);
    ASSERT_GE(named, 0);
    rf_close(named);
    EXPECT_FALSE(this_machine().exists(folder + "\\records"));
    EXPECT_TRUE(this_machine().exists(folder.substr(0, 64)));
}

TEST(record_files, copy_a_file_in_blocks_and_tell_what_failed) {
    std::string content;
    for (int at = 0; at < 2500; ++at)
        content += char(at * 31);
    this_machine().write("C:\\source", content);
    // The old target is twice as long as the source, so a copy that did not shorten it would leave
    // a tail.
    this_machine().write("C:\\target", std::string(5000, 'o'));
    EXPECT_EQ(rf_copy_file("C:\\target", "C:\\source"), copy_done);
    EXPECT_EQ(this_machine().read("C:\\target"), content);
    EXPECT_EQ(rf_copy_file("C:\\target", "C:\\none"), copy_no_source);
    EXPECT_EQ(rf_copy_file("C:\\no\\target", "C:\\source"), copy_no_target);

    // The fault hits the third write, so 2500 bytes must take at least three blocks for it to be
    // reached.
    arm({fault_kind::disk_full, 3, writes});
    EXPECT_EQ(rf_copy_file("C:\\full", "C:\\source"), copy_short_write);
    EXPECT_TRUE(disarm());

    // A failed append is not counted.
    int count = 0;
    const int file = rf_open("C:\\source", 100, count);
    arm({fault_kind::fail, 1, writes});
    EXPECT_EQ(rf_append(file, record(100)), rf_failed);
    EXPECT_TRUE(disarm());
    // 2500 bytes make 25 records of 100, the same as before the failed append.
    EXPECT_EQ(rf_record_count(file), 25);
    rf_close(file);
}

}  // namespace
}  // namespace qv::test
