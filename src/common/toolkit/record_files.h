// Files of fixed-length records, as list boxes show them: each open file with a window of records
// buffered for display and a selection mark per record. Files are named by their descriptor.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <quillmarsh/os.h>

namespace qv::common {

enum : int { rf_failed = -1, rf_no_memory = -2 };

// Opens a file for reading and writing, or takes one that is open already, and returns its
// descriptor, with its count of whole records (a rest shorter than a record is no record).
// rf_failed when it cannot be opened, rf_no_memory when there is no room for the entry (the file is
// then closed). A file handed over open is the store's from then on, and closed when the call
// fails. With `delete_when_closed` rf_close removes it.
int rf_open(std::string_view path, int record_length, int& count, bool delete_when_closed = false);
int rf_open(os_handle file, std::string_view path, int record_length, int& count,
            bool delete_when_closed = false);

// What the window shows: `shown` bytes from `record_offset` of each record go to `row_offset` of a
// row of `row_size` bytes in `rows`, one row per record of the window. With marks, the first byte
// of a row holds the record's mark (1 or 0), and `mark_count` records can be marked. The rows
// belong to the caller and must outlive the file. rf_failed when the file is not open or the layout
// would reach outside a record or a row.
struct rf_window_setup {
    int record_offset = 0;
    int row_offset = 0;
    int row_size = 0;
    int shown = 0;
    int rows = 0;
    int mark_count = 0;
    int help_group = 0;  // pushed as the help context while a list box runs; 0 none
};
int rf_setup_window(int file, const rf_window_setup& setup, std::span<std::uint8_t> rows);

// Makes record `first` the window's first and fills its rows; those beyond the last record are
// zeros. Rows that the old window holds already are moved, not read again.
int rf_fill_window(int file, int first);

// The first record of the window; -1 while it is empty.
int rf_window_first(int file);

int rf_record_count(int file);
int rf_record_length(int file);

// Reads `into.size()` bytes from `offset` of record `record`: 0, or rf_failed beyond the last
// record or the record's end.
int rf_read(int file, int record, int offset, std::span<std::uint8_t> into);

// The record must be a whole one. Each returns 0 or rf_failed; `refresh` fills the window again.
int rf_append(int file, std::span<const std::uint8_t> record, bool refresh = false);
int rf_replace(int file, int record, std::span<const std::uint8_t> with);

// Moves the later records one place forward and shortens the file. The caller's current row and
// window start follow the records they showed; marks follow their records too.
int rf_delete(int file, int record, int& row, int& window_first, bool refresh = true);

// Marks of records; a record beyond the marks is never marked.
int rf_count_marks(int file);
bool rf_is_marked(int file, int record);
void rf_set_mark(int file, int record);
void rf_clear_mark(int file, int record);
void rf_clear_marks(int file);
bool rf_has_marks(int file);

// Marks each record whose first byte is not a blank.
int rf_marks_from_file(int file);

// Searches from the record after the current one, wrapping to the start, for a record whose shown
// text begins with `letter` (compared as upper case by code page 437), and moves the window and the
// row to it: 0, or 1 when none does.
int rf_search_letter(int file, std::uint8_t letter, int& row, int& window_first);

// The upper case of a code page 437 character, as the search compares.
std::uint8_t rf_upper_case(std::uint8_t character);

int rf_help_group(int file);

// Closes the file, removes it when it was opened so, and forgets it.
void rf_close(int file);
void rf_close_all();

// Creates a new file "F" + six characters of the local time + a counter character + `extension`
// (at most 4 characters) in the current directory, and returns its path, empty when all 36 counter
// values are taken. With `keep_open` the file stays open for reading and writing in `file`.
std::string rf_make_temp_file(std::string_view extension, bool keep_open, os_handle& file);

// The time-coded part of that name for a moment and a counter value.
std::string rf_temp_name(int year, int month, int day, int hour, int minute, int second,
                         int counter, std::string_view extension);

enum : int {
    copy_done = 0,
    copy_no_memory = 1,
    copy_no_source = 2,
    copy_no_target = 3,
    copy_short_write = 4
};

// Copies a file over the target, which it creates or empties.
int rf_copy_file(std::string_view target, std::string_view source);

}  // namespace qv::common
