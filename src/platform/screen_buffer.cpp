#include "platform/screen_buffer.h"

#include <algorithm>

namespace qv::platform {

void screen_buffer::resize(screen_size size) {
    size = {std::max(size.columns, 1), std::max(size.rows, 1)};
    for (int index = 0; size.columns < columns_ && index < std::ssize(rows_); ++index)
        for (int column = size.columns; column < columns_; ++column)
            set_cell({index, column}, {});
    columns_ = size.columns;
    rows_.resize(size.rows);
    move_cursor(cursor_);
}

void screen_buffer::move_cursor(screen_position to) {
    cursor_ = {std::clamp(to.row, 0, size().rows - 1), std::clamp(to.column, 0, columns_)};
}

screen_cell screen_buffer::cell(screen_position at) const {
    if (!holds(at) || at.column >= std::ssize(rows_[at.row].cells))
        return {};
    return rows_[at.row].cells[at.column];
}

void screen_buffer::set_cell(screen_position at, screen_cell value) {
    if (!holds(at))
        return;
    row& line = rows_[at.row];
    line.continued = false;
    if (cell(at) == value)
        return;
    line.changed = true;
    line.cells.resize(std::max<std::size_t>(line.cells.size(), at.column + 1));
    line.cells[at.column] = value;
    while (!line.cells.empty() && line.cells.back() == screen_cell{})
        line.cells.pop_back();
}

void screen_buffer::print(std::string_view text) {
    constexpr int tab_width = 8;
    for (const char c : text) {
        if (c == '\n') {
            start_next_row();
        } else if (c == '\r') {
            cursor_.column = 0;
        } else if (c == '\t') {
            move_cursor({cursor_.row, (cursor_.column / tab_width + 1) * tab_width});
        } else {
            if (cursor_.column == columns_) {
                rows_[cursor_.row].continued = true;
                start_next_row();
            }
            set_cell(cursor_, {std::uint8_t(c)});
            ++cursor_.column;
        }
    }
}

bool screen_buffer::holds(screen_position at) const {
    return at.row >= 0 && at.row < size().rows && at.column >= 0 && at.column < columns_;
}

void screen_buffer::start_next_row() {
    cursor_ = {cursor_.row + 1, 0};
    if (cursor_.row == size().rows)
        rows_.emplace_back();
}

}  // namespace qv::platform
