// A list box: a window of rows over a record file, with a current row and selection marks.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace qv::common {

// Sees the row and the window's first record before (`after` false) and after each key.
using list_watcher = std::function<void(int row, int window_first, int key, bool after)>;

struct list_box {
    int row = 0, column = 0, width = 0, height = 0;  // where it is drawn
    int record_size = 0;
    int display_offset = 0;          // of the shown text in a record
    int mark_count = 0;              // records that can be marked; 0 none
    std::span<std::uint8_t> result;  // gets the current record when the box ends
    list_watcher watcher;

    int current_row = 0;
    int window_first = 0;
    std::vector<std::uint8_t> rows;
};

// Sets the file's window up for the box: 0, or -1 when the box does not fit its records or there
// is no room for its rows.
int list_box_attach(list_box& box, int file);

// The current record, and the row that shows it.
int list_box_current(const list_box& box);

void list_box_draw(const list_box& box, int file);

// Runs the box until a key that it does not use, and returns that key. Up and Down move and scroll,
// PgUp and PgDn page, Ctrl+PgUp and Ctrl+PgDn go to the first and the last page, Space marks (or
// ends the box when the file has no marks), and a printable character finds the next record that
// begins with it.
int list_box_run(list_box& box, int file);

}  // namespace qv::common
