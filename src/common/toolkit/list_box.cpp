#include "common/toolkit/list_box.h"

#include <algorithm>
#include <new>
#include <string>

#include "common/console/screen.h"
#include "common/toolkit/drawing.h"
#include "common/toolkit/help.h"
#include "common/toolkit/key_reader.h"
#include "common/toolkit/record_files.h"
#include "common/toolkit/text_table.h"

namespace qv::common {
namespace {

bool marks_shown(const list_box& box) {
    return box.mark_count > 0;
}

int row_size(const list_box& box) {
    return std::max(box.width, 1) + (marks_shown(box) ? 1 : 0);
}

// Makes `record` current, moving the window only as far as it must.
void move_to(list_box& box, int file, int record) {
    const int count = rf_record_count(file);
    record = std::clamp(record, 0, std::max(count - 1, 0));
    int first = std::max(box.window_first, 0);
    if (record < first)
        first = record;
    else if (record >= first + box.height)
        first = record - box.height + 1;
    box.window_first = first;
    box.current_row = record - first;
    rf_fill_window(file, first);
}

void go_to_page(list_box& box, int file, int first, int record) {
    box.window_first = std::max(first, 0);
    move_to(box, file, record);
}

// What a key does to the box; false when it ends the box.
bool obey(list_box& box, int file, int code) {
    const int count = rf_record_count(file), current = list_box_current(box);
    switch (code) {
    case 0: return true;
    case key::up: move_to(box, file, current - 1); return true;
    case key::down: move_to(box, file, current + 1); return true;
    case key::page_up:
        go_to_page(box, file, box.window_first - box.height, current - box.height);
        return true;
    case key::page_down:
        go_to_page(box, file, std::min(box.window_first + box.height, count - 1),
                   current + box.height);
        return true;
    case key::ctrl_page_up: go_to_page(box, file, 0, 0); return true;
    case key::ctrl_page_down: go_to_page(box, file, count - box.height, count - 1); return true;
    case key::space:
        if (!rf_has_marks(file))
            return false;
        if (rf_is_marked(file, current))
            rf_clear_mark(file, current);
        else
            rf_set_mark(file, current);
        return true;
    default:
        if (code > ' ' && code < key::extended &&
            rf_search_letter(file, std::uint8_t(code), box.current_row, box.window_first) != 0)
            win_beep();
        return code > ' ' && code < key::extended;
    }
}

}  // namespace

int list_box_attach(list_box& box, int file) {
    const int marks = marks_shown(box) ? 1 : 0;
    const int shown = std::clamp(box.record_size - box.display_offset, 0, row_size(box) - marks);
    box.height = std::max(box.height, 1);
    try {
        box.rows.assign(std::size_t(box.height) * row_size(box), 0);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    const rf_window_setup setup{.record_offset = box.display_offset,
                                .row_offset = marks,
                                .row_size = row_size(box),
                                .shown = shown,
                                .rows = box.height,
                                .mark_count = box.mark_count};
    if (box.display_offset < 0 || rf_setup_window(file, setup, box.rows) != 0)
        return -1;
    box.current_row = 0;
    box.window_first = 0;
    rf_fill_window(file, 0);
    return 0;
}

int list_box_current(const list_box& box) {
    return std::max(box.window_first, 0) + box.current_row;
}

void list_box_draw(const list_box& box, int file) {
    const int count = rf_record_count(file), size = row_size(box);
    const bool marks = marks_shown(box);
    for (int index = 0; index < box.height; ++index) {
        const int record = std::max(box.window_first, 0) + index;
        const bool current = index == box.current_row && record < count;
        const int colour = !current ? colour::window
                           : marks  ? colour::current_marked_row
                                    : colour::current_row;
        std::string text(std::size_t(std::max(box.width, 0)), ' ');
        if (record < count && std::size_t(index + 1) * size <= box.rows.size()) {
            const auto row = std::span(box.rows).subspan(std::size_t(index) * size, size);
            const std::size_t lead = marks ? 2 : 0;
            if (marks && !text.empty())
                text[0] = row[0] ? check_sign : ' ';
            for (std::size_t at = 0; lead + at < text.size() && at + (marks ? 1 : 0) < row.size();
                 ++at) {
                const char c = char(row[at + (marks ? 1 : 0)]);
                text[lead + at] = c == '\0' ? ' ' : c;
            }
        }
        scr_write_text(box.row + index, box.column, colour, text);
    }
    win_goto(box.row + box.current_row, box.column);
}

int list_box_run(list_box& box, int file) {
    const int help_group = rf_help_group(file);
    if (help_group != 0)
        win_help_push(text_set_help, help_group, 0);
    move_to(box, file, list_box_current(box));
    int code = 0;
    for (;;) {
        list_box_draw(box, file);
        code = win_read_key();
        if (box.watcher)
            box.watcher(box.current_row, box.window_first, code, false);
        const bool kept = obey(box, file, code);
        if (box.watcher)
            box.watcher(box.current_row, box.window_first, code, true);
        if (!kept)
            break;
    }
    list_box_draw(box, file);
    const int record = list_box_current(box);
    if (!box.result.empty() && record < rf_record_count(file)) {
        const int length = std::min<int>(int(box.result.size()), rf_record_length(file));
        rf_read(file, record, 0, box.result.first(std::size_t(length)));
    }
    if (help_group != 0)
        win_help_pop();
    return code;
}

}  // namespace qv::common
