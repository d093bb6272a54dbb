// What windows are drawn with: frames, scroll bars, marks, and the colours of the toolkit.
#pragma once

#include <memory>

#include "common/console/screen.h"

namespace qv::common {

namespace colour {
enum : int {
    window = 0,
    field = 2,
    current_row = 3,
    current_marked_row = 4,
    menu_bar = 6,
    hot_key = 8,
    disabled = 11,
    arrow = 12,
    thumb = 13,
    track = 14,
    form_title = 19,
    masked = masked_colour,
};
}

// Puts the cursor back where it stood, for a window that is gone again.
class kept_cursor {
public:
    kept_cursor() { scr_get_cursor(row_, column_); }
    kept_cursor(const kept_cursor&) = delete;
    kept_cursor& operator=(const kept_cursor&) = delete;
    ~kept_cursor() { scr_goto(row_, column_); }

private:
    int row_ = 0, column_ = 0;
};

// Puts the cursor on a cell of the screen: a window or a field that lies partly off it takes the
// nearest cell, rather than growing the buffer as the console's own cursor moves do.
void win_goto(int row, int column);

enum class frame_style { single, double_line };

// Draws the frame one cell outside the rectangle. A line that would fall on row 0 or below the last
// row is left out, and so is a side, with its corners, that would fall off the screen.
void win_frame(int top, int left, int bottom, int right, frame_style style,
               int colour = colour::window);

// Scroll bars of `length` cells (at least 2) for a position among a total: with the position -1
// only the two arrows, else the track with the thumb where the position stands.
void win_vertical_scroll_bar(int row, int column, int length, int position, int total);
void win_horizontal_scroll_bar(int row, int column, int length, int position, int total);

// The track cell (0 to length - 3) of the thumb.
int win_thumb_index(int length, int position, int total);

// "X" or a blank; "*" or "O".
void win_check_mark(int row, int column, bool checked, int colour = colour::window);
void win_radio_mark(int row, int column, bool selected, int colour = colour::window);
inline constexpr char check_sign = 'X', radio_on = '*', radio_off = 'O';

// A framed pop-up of `rows` rows and `columns` columns under a form field at (row, column), moved
// up above the field when there is no room below. Returns the screen it covers, and where its
// inside lies.
struct popup {
    std::unique_ptr<screen_area> saved;
    int top, left, bottom, right;
};
popup win_open_popup(int row, int column, int columns, int rows);
void win_close_popup(popup& opened);

}  // namespace qv::common
