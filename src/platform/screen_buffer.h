// The console's cells and cursor.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qv::platform {

struct screen_cell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = 0x07;  // background in the high nibble, foreground in the low

    bool operator==(const screen_cell&) const = default;
};

struct screen_position {
    int row = 0, column = 0;
};

struct screen_size {
    int columns = 80, rows = 25;
};

enum class cursor_shape : std::uint8_t { hidden, small, block };

class screen_buffer {
public:
    struct row {
        std::vector<screen_cell> cells;  // without the plain blanks at its end
        bool changed = false;            // since a view last showed it
        bool continued = false;          // text ran on into the next row
    };

    screen_size size() const { return {columns_, int(rows_.size())}; }
    void resize(screen_size size);

    // After text that filled its row, the column is the one past the last.
    screen_position cursor() const { return cursor_; }
    void move_cursor(screen_position to);

    // Outside the buffer, reading gives a blank and writing does nothing.
    screen_cell cell(screen_position at) const;
    void set_cell(screen_position at, screen_cell cell);

    // Writes at the cursor, wrapping and growing as it goes, and obeys "\n", "\r" and "\t".
    void print(std::string_view text);

    row& row_at(int index) { return rows_[index]; }

    cursor_shape shape = cursor_shape::small;

private:
    bool holds(screen_position at) const;
    void start_next_row();

    int columns_ = screen_size{}.columns;
    std::vector<row> rows_ = std::vector<row>(screen_size{}.rows);
    screen_position cursor_;
};

}  // namespace qv::platform
