#include "platform/screen_view.h"

#include <algorithm>
#include <utility>

#include "base/text.h"
#include "platform/code_page.h"

namespace qv::platform {
namespace {

std::string select_colours(std::uint8_t attribute) {
    if (attribute == screen_cell{}.attribute)
        return "\x1b[0m";
    // The PC's bits are blue, green, red and bright; a terminal has red first, and bright 60
    // higher.
    constexpr int terminal_colour[] = {0, 4, 2, 6, 1, 5, 3, 7, 60, 64, 62, 66, 61, 65, 63, 67};
    return format("\x1b[%d;%dm", 30 + terminal_colour[attribute & 0xF],
                  40 + terminal_colour[attribute >> 4]);
}

const char* select_cursor(cursor_shape shape) {
    switch (shape) {
    case cursor_shape::hidden: return "\x1b[?25l";
    case cursor_shape::block: return "\x1b[2 q\x1b[?25h";
    default: return "\x1b[4 q\x1b[?25h";
    }
}

std::string text_of(screen_buffer& buffer, int index) {
    screen_buffer::row& row = buffer.row_at(index);
    row.changed = false;
    std::string text;
    for (const screen_cell& cell : row.cells)
        append_as_utf8(text, cell.character);
    if (row.continued)
        return text.append(buffer.size().columns - row.cells.size(), ' ');
    return std::string(trim_right(text, " "));
}

}  // namespace

terminal_view::terminal_view(int first_row, screen_size (*window_size)())
    : window_size_(window_size), window_(window_size()), top_(first_row), row_(first_row),
      bottom_(first_row) {
    // A window's width of blanks wraps to a fresh line only if this one has been begun.
    output_ = std::string(window_.columns, ' ') + "\r\x1b[K";
}

std::string terminal_view::update(screen_buffer& buffer, bool) {
    const screen_position cursor = buffer.cursor();
    const screen_size before = std::exchange(window_, window_size_());
    if (cursor.row < top_ || bottom_ >= buffer.size().rows || window_.rows != before.rows ||
        window_.columns != before.columns)
        start_over(buffer);

    const int end = std::min(std::max(top_ + window_.rows, cursor.row + 1), buffer.size().rows);
    for (int index = top_; index < end; ++index) {
        screen_buffer::row& row = buffer.row_at(index);
        const bool changed = std::exchange(row.changed, false);
        if (index > bottom_ ? row.cells.empty() : !changed)
            continue;
        move_to_row(index);
        draw_row(row);
    }

    move_to_row(cursor.row);
    if (cursor.column > 0)
        output_ += format("\x1b[%dC", cursor.column);
    if (std::exchange(shape_, buffer.shape) != buffer.shape)
        output_ += select_cursor(buffer.shape);
    return std::exchange(output_, {});
}

std::string terminal_view::leave(screen_buffer& buffer) {
    output_ = update(buffer, false);
    int last = bottom_;
    while (last >= buffer.cursor().row && buffer.row_at(last).cells.empty())
        --last;
    if (last >= buffer.cursor().row) {
        buffer.move_cursor({last, 0});
        buffer.print("\n");
    }
    buffer.print("\r");
    move_to_row(buffer.cursor().row);
    return std::exchange(output_, {}).append(reset);
}

// Clears the window, for a drawing that starts at its top and holds the cursor.
void terminal_view::start_over(screen_buffer& buffer) {
    top_ = row_ = bottom_ = std::max(buffer.cursor().row - window_.rows + 1, 0);
    buffer.row_at(top_).changed = true;
    output_ += "\x1b[H\x1b[J";
}

void terminal_view::move_to_row(int row) {
    output_ += '\r';
    if (row < row_)
        output_ += format("\x1b[%dA", row_ - row);
    else
        output_.append(row - row_, '\n');
    row_ = row;
    bottom_ = std::max(bottom_, row);
    top_ = std::max(top_, row - window_.rows + 1);
}

void terminal_view::draw_row(const screen_buffer::row& row) {
    const int count = std::min(int(row.cells.size()), window_.columns);
    std::uint8_t attribute = screen_cell{}.attribute;
    for (const screen_cell& cell : std::span(row.cells).first(count)) {
        if (std::exchange(attribute, cell.attribute) != cell.attribute)
            output_ += select_colours(attribute);
        append_as_utf8(output_, cell.character);
    }
    if (attribute != screen_cell{}.attribute)
        output_ += select_colours(screen_cell{}.attribute);
    if (count < window_.columns)
        output_ += "\x1b[K";
}

std::string plain_view::update(screen_buffer& buffer, bool waiting) {
    const int cursor_row = buffer.cursor().row;
    if (cursor_row < row_) {
        if (row_ < buffer.size().rows && (!begun_.empty() || !text_of(buffer, row_).empty()))
            finish_row(buffer);
        row_ = cursor_row;
    }
    for (; row_ < cursor_row; ++row_)
        finish_row(buffer);

    if (waiting) {
        show_other_rows(buffer);
        if (begun_.empty())
            output_ += begun_ = text_of(buffer, row_);
    }
    return std::exchange(output_, {});
}

std::string plain_view::leave(screen_buffer& buffer) {
    buffer.print(buffer.row_at(buffer.cursor().row).cells.empty() && begun_.empty() ? "\r" : "\n");
    return update(buffer, false);
}

// A row that was edited after it had been begun is written again, whole.
void plain_view::finish_row(screen_buffer& buffer) {
    const std::string text = text_of(buffer, row_);
    output_ += text.starts_with(begun_) ? text.substr(begun_.size()) : '\n' + text;
    if (!buffer.row_at(row_).continued)
        output_ += '\n';
    begun_.clear();
}

// Those of windows, which the cursor never passes.
void plain_view::show_other_rows(screen_buffer& buffer) {
    for (int index = 0; index < buffer.size().rows; ++index) {
        if (index == row_ || !buffer.row_at(index).changed)
            continue;
        if (const std::string text = text_of(buffer, index); !text.empty())
            output_ += (std::exchange(begun_, {}).empty() ? "" : "\n") + text + '\n';
    }
}

}  // namespace qv::platform
