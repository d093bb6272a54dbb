// The screen: its cursor and its cells. Rows and columns count from 0, rectangles include their
// bottom row and right column, and whatever falls outside the buffer is left out.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/screen_buffer.h"

namespace qv::common {

inline constexpr int screen_columns = 80;
inline constexpr int screen_rows = 25;

// A colour is an index into the palette. Those without a name here are the window toolkit's.
using screen_palette = std::array<std::uint8_t, 24>;
inline constexpr int title_colour = 1;
inline constexpr int text_colour = 20;
inline constexpr int masked_colour = 21;  // shows every character but a blank as '*'

// Modes 0 and 1 are monochrome and mode 3 has grey tones; a program runs in mode 2.
const screen_palette& palette_for(int video_mode);

// scr_init takes the console and shows the cursor; scr_restore hands it back, to another program or
// for good, which the end of the process also does.
void scr_init();
void scr_restore();
void scr_console_setup();
bool scr_console_reset();

// Any other number is cursor_small.
enum : int { cursor_hidden = 0, cursor_small = 1, cursor_block = 2 };
void scr_cursor_shape(int shape);

void scr_get_buffer_size(int& columns, int& rows);
void scr_set_buffer_size(int columns, int rows);
void scr_get_cursor(int& row, int& column);

// The buffer grows to hold the position.
void scr_goto(int row, int column);

// To the start of the next row.
void scr_next_row();

void scr_beep();

// Writes at most a screen row of characters, and returns the column after the text.
int scr_write_text(int row, int column, int colour, std::string_view text);

void scr_fill_row(int row, int column, int colour, char character, int count);
void scr_fill_column(int row, int column, int colour, char character, int count);

// Changes only the colour.
void scr_paint_row(int row, int column, int colour, int count);

void scr_clear_area(int top, int left, int bottom, int right, int colour);

// The rows that come free are blanks of the colour.
void scr_scroll_up(int top, int left, int bottom, int right, int rows, int colour);
void scr_scroll_down(int top, int left, int bottom, int right, int rows, int colour);

struct screen_area {
    int top, left, bottom, right;
    std::vector<platform::screen_cell> cells;  // row by row
};

// The corners may come in either order. Null when nothing of the rectangle is in the buffer.
std::unique_ptr<screen_area> scr_save_area(int top, int left, int bottom, int right);
void scr_restore_area(std::unique_ptr<screen_area> area);

}  // namespace qv::common
