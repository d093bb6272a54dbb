#include "common/toolkit/drawing.h"

#include <algorithm>

namespace qv::common {
namespace {

struct frame_characters {
    char top_left, top_right, bottom_left, bottom_right, across, down;
};

// Code page 850's box drawing characters.
constexpr frame_characters single_lines{'\xDA', '\xBF', '\xC0', '\xD9', '\xC4', '\xB3'};
constexpr frame_characters double_lines{'\xC9', '\xBB', '\xC8', '\xBC', '\xCD', '\xBA'};

constexpr char up_arrow = 24, down_arrow = 25, right_arrow = 26, left_arrow = 27;
constexpr char track_cell = '\xB1';

constexpr int last_row = screen_rows - 1, last_column = screen_columns - 1;

// Draws a bar cell by cell through `put` (index, character, colour).
template <typename Put>
void scroll_bar(int length, int position, int total, char first, char last, Put put) {
    if (length < 2)
        return;
    put(0, first, colour::arrow);
    put(length - 1, last, colour::arrow);
    if (position < 0)
        return;
    const int thumb = win_thumb_index(length, position, total);
    for (int index = 0; index < length - 2; ++index)
        put(index + 1, track_cell, index == thumb ? colour::thumb : colour::track);
}

}  // namespace

void win_goto(int row, int column) {
    scr_goto(std::clamp(row, 0, last_row), std::clamp(column, 0, last_column));
}

void win_frame(int top, int left, int bottom, int right, frame_style style, int colour) {
    const frame_characters& lines = style == frame_style::single ? single_lines : double_lines;
    const int above = top - 1, below = bottom + 1, before = left - 1, after = right + 1;
    const bool has_top = above > 0, has_bottom = below <= last_row;
    const int from = std::max(top, 0), to = std::min(bottom, last_row);
    if (has_top)
        scr_fill_row(above, left, colour, lines.across, right - left + 1);
    if (has_bottom)
        scr_fill_row(below, left, colour, lines.across, right - left + 1);
    const struct {
        int column;
        char top_corner, bottom_corner;
    } sides[] = {{before, lines.top_left, lines.bottom_left},
                 {after, lines.top_right, lines.bottom_right}};
    for (const auto& side : sides) {
        if (side.column < 0 || side.column > last_column)
            continue;
        scr_fill_column(from, side.column, colour, lines.down, to - from + 1);
        if (has_top)
            scr_fill_row(above, side.column, colour, side.top_corner, 1);
        if (has_bottom)
            scr_fill_row(below, side.column, colour, side.bottom_corner, 1);
    }
}

int win_thumb_index(int length, int position, int total) {
    const int track = length - 2;
    if (track <= 0 || position <= 0 || total <= 0)
        return 0;
    if (position >= total - length)
        return track - 1;
    return std::clamp(int(std::int64_t(position) * track / total), 1, track - 1);
}

void win_vertical_scroll_bar(int row, int column, int length, int position, int total) {
    scroll_bar(length, position, total, up_arrow, down_arrow, [&](int index, char c, int colour) {
        scr_fill_row(row + index, column, colour, c, 1);
    });
}

void win_horizontal_scroll_bar(int row, int column, int length, int position, int total) {
    scroll_bar(
        length, position, total, left_arrow, right_arrow,
        [&](int index, char c, int colour) { scr_fill_row(row, column + index, colour, c, 1); });
}

void win_check_mark(int row, int column, bool checked, int colour) {
    scr_fill_row(row, column, colour, checked ? check_sign : ' ', 1);
}

void win_radio_mark(int row, int column, bool selected, int colour) {
    scr_fill_row(row, column, colour, selected ? radio_on : radio_off, 1);
}

popup win_open_popup(int row, int column, int columns, int rows) {
    columns = std::clamp(columns, 1, screen_columns - 2);
    rows = std::clamp(rows, 1, screen_rows - 3);
    int top = row + 2;
    if (top + rows > last_row)
        top = std::max(row - rows - 1, 2);
    const int left = std::clamp(column, 1, last_column - columns);
    popup opened{scr_save_area(top - 1, left - 1, top + rows, left + columns), top, left,
                 top + rows - 1, left + columns - 1};
    scr_clear_area(opened.top, opened.left, opened.bottom, opened.right, colour::window);
    win_frame(opened.top, opened.left, opened.bottom, opened.right, frame_style::single);
    return opened;
}

void win_close_popup(popup& opened) {
    scr_restore_area(std::move(opened.saved));
}

}  // namespace qv::common
