#include "common/console/screen.h"

#include <algorithm>

#include "common/console/keys.h"
#include "platform/console.h"

namespace qv::common {
namespace {

using platform::screen_buffer;
using platform::screen_cell;
using platform::screen_position;

constexpr int video_mode = 2;
constexpr int growth_margin = 5;

std::uint8_t attribute_of(int colour) {
    const screen_palette& palette = palette_for(video_mode);
    return palette[std::size_t(colour) < palette.size() ? colour : text_colour];
}

screen_cell cell_of(char character, int colour) {
    return {std::uint8_t(colour == masked_colour && character != ' ' ? '*' : character),
            attribute_of(colour)};
}

screen_area clipped(const screen_buffer& buffer, const screen_area& area) {
    return {std::max(area.top, 0), std::max(area.left, 0),
            std::min(area.bottom, buffer.size().rows - 1),
            std::min(area.right, buffer.size().columns - 1)};
}

void for_each_position(const screen_area& area, function_ref<void(screen_position)> visit) {
    for (int row = area.top; row <= area.bottom; ++row)
        for (int column = area.left; column <= area.right; ++column)
            visit({row, column});
}

// Gives each cell of the area what `new_cell` makes of its position and its old content.
void rewrite(const screen_area& area,
             function_ref<screen_cell(screen_position, screen_cell)> new_cell) {
    platform::change_screen([&](screen_buffer& buffer) {
        for_each_position(clipped(buffer, area), [&](screen_position at) {
            buffer.set_cell(at, new_cell(at, buffer.cell(at)));
        });
    });
}

void fill(const screen_area& area, char character, int colour) {
    rewrite(area, [&](screen_position, screen_cell) { return cell_of(character, colour); });
}

screen_cell saved_cell(const screen_area& area, screen_position at) {
    return area.cells[(at.row - area.top) * (area.right - area.left + 1) + at.column - area.left];
}

}  // namespace

const screen_palette& palette_for(int mode) {
    // clang-format off
    static constexpr screen_palette palettes[] = {
        {0x07, 0x78, 0x07, 0x78, 0x01, 0x79, 0x07, 0x78, 0x0F, 0x78, 0x07, 0x10,
         0x70, 0x10, 0x70, 0x07, 0x78, 0x79, 0x01, 0x07, 0x07, 0x07, 0x00, 0x00},
        {0xF0, 0x0F, 0xF0, 0x0F, 0xF6, 0x07, 0xB0, 0xB0, 0x0B, 0x0B, 0xB3, 0x03,
         0x0F, 0xFF, 0x00, 0xE0, 0xCF, 0xBC, 0xBC, 0xF0, 0x07, 0xF0, 0x00, 0x00},
        {0x07, 0x70, 0x07, 0x70, 0x09, 0x79, 0x37, 0x37, 0x70, 0x70, 0x38, 0x79,
         0x70, 0x00, 0x07, 0x17, 0x72, 0x30, 0x30, 0x07, 0x0F, 0x70, 0x00, 0x00},
    };
    // clang-format on
    return palettes[std::clamp(mode, 1, 3) - 1];
}

void scr_init() {
    scr_console_setup();
    scr_cursor_shape(cursor_small);
}

void scr_restore() {
    scr_console_reset();
}

void scr_console_setup() {
    platform::take_console();
    scr_forget_pending_key();
    scr_cursor_shape(cursor_hidden);
}

bool scr_console_reset() {
    return platform::release_console();
}

void scr_cursor_shape(int shape) {
    platform::change_screen([&](screen_buffer& buffer) {
        buffer.shape = shape == cursor_hidden  ? platform::cursor_shape::hidden
                       : shape == cursor_block ? platform::cursor_shape::block
                                               : platform::cursor_shape::small;
    });
}

void scr_get_buffer_size(int& columns, int& rows) {
    platform::read_screen([&](const screen_buffer& buffer) {
        columns = buffer.size().columns;
        rows = buffer.size().rows;
    });
}

void scr_set_buffer_size(int columns, int rows) {
    platform::change_screen([&](screen_buffer& buffer) { buffer.resize({columns, rows}); });
}

void scr_get_cursor(int& row, int& column) {
    platform::read_screen([&](const screen_buffer& buffer) {
        row = buffer.cursor().row;
        column = buffer.cursor().column;
    });
}

void scr_goto(int row, int column) {
    platform::change_screen([&](screen_buffer& buffer) {
        const auto [columns, rows] = buffer.size();
        buffer.resize({column < columns ? columns : column + growth_margin,
                       row < rows ? rows : row + growth_margin});
        buffer.move_cursor({row, column});
    });
}

void scr_next_row() {
    int row = 0, column = 0;
    scr_get_cursor(row, column);
    scr_goto(row + 1, 0);
}

void scr_beep() {
    platform::sound_bell();
}

int scr_write_text(int row, int column, int colour, std::string_view text) {
    const int length = int(std::min<std::size_t>(text.size(), screen_columns));
    rewrite({row, column, row, column + length - 1}, [&](screen_position at, screen_cell) {
        return cell_of(text[at.column - column], colour);
    });
    return column + length;
}

void scr_fill_row(int row, int column, int colour, char character, int count) {
    fill({row, column, row, column + count - 1}, character, colour);
}

void scr_fill_column(int row, int column, int colour, char character, int count) {
    fill({row, column, row + count - 1, column}, character, colour);
}

void scr_paint_row(int row, int column, int colour, int count) {
    rewrite({row, column, row, column + count - 1}, [&](screen_position, screen_cell old) {
        return screen_cell{old.character, attribute_of(colour)};
    });
}

void scr_clear_area(int top, int left, int bottom, int right, int colour) {
    fill({top, left, bottom, right}, ' ', colour);
}

void scr_scroll_up(int top, int left, int bottom, int right, int rows, int colour) {
    const std::unique_ptr<screen_area> old = scr_save_area(top, left, bottom, right);
    if (!old)
        return;
    rewrite(*old, [&](screen_position at, screen_cell) {
        at.row += rows;
        return at.row >= old->top && at.row <= old->bottom ? saved_cell(*old, at)
                                                           : cell_of(' ', colour);
    });
}

void scr_scroll_down(int top, int left, int bottom, int right, int rows, int colour) {
    scr_scroll_up(top, left, bottom, right, -rows, colour);
}

std::unique_ptr<screen_area> scr_save_area(int top, int left, int bottom, int right) {
    auto area = std::make_unique<screen_area>();
    platform::read_screen([&](const screen_buffer& buffer) {
        *area = clipped(buffer, {std::min(top, bottom), std::min(left, right),
                                 std::max(top, bottom), std::max(left, right)});
        for_each_position(*area,
                          [&](screen_position at) { area->cells.push_back(buffer.cell(at)); });
    });
    return area->cells.empty() ? nullptr : std::move(area);
}

void scr_restore_area(std::unique_ptr<screen_area> area) {
    if (area)
        rewrite(*area, [&](screen_position at, screen_cell) { return saved_cell(*area, at); });
}

}  // namespace qv::common
