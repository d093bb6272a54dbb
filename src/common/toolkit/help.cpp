#include "common/toolkit/help.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/scope_exit.h"
#include "base/text.h"
#include "common/toolkit/drawing.h"
#include "common/toolkit/forms.h"
#include "common/toolkit/key_reader.h"
#include "common/toolkit/list_box.h"
#include "common/toolkit/menus.h"
#include "common/toolkit/record_files.h"
#include "common/toolkit/text_table.h"
#include "common/toolkit/text_table_format.h"

namespace qv::common {
namespace {

struct page_key {
    int set = text_set_help, group = help_group_basic, item = help_item_general;
    bool index = false;
    int top = 0;  // the first line shown, kept while a later level is open
};

constexpr std::size_t most_contexts = 63;
constexpr std::size_t most_levels = 8;

// The help window, and where the page goes in it.
constexpr int window_top = 4, window_left = 37, window_bottom = 22, window_right = 75;
constexpr int title_row = 5, title_column = 48, widest_title = 26;
constexpr int text_row = 7, text_column = 37, text_rows = 13, text_width = 37;
constexpr int scroll_bar_column = 74;

struct help_state {
    std::vector<std::array<int, 3>> contexts;
    int ignored_pushes = 0;  // beyond the stack; their pops take nothing off
    bool open = false;
};
help_state state;

// A title ends at ">", and each "%" goes with the character after it, or the two when the first of
// them is a digit.
std::string title_of(std::string_view line) {
    line = line.substr(0, line.find('>'));
    std::string title;
    for (std::size_t at = 0; at < line.size(); ++at) {
        if (line[at] != '%') {
            title += line[at];
            continue;
        }
        at += at + 1 < line.size() && is_digit(line[at + 1]) ? 2 : 1;
    }
    if (title.size() > std::size_t(widest_title))
        title = title.substr(0, widest_title - 3) + "...";
    return title;
}

struct help_text {
    std::string title;
    std::vector<std::string> lines;
};

help_text text_of(const page_key& page) {
    const std::vector<std::string> lines = tt_entry_lines(page.set, page.group, page.item);
    help_text text;
    if (lines.empty())
        return text;
    text.title = title_of(lines.front());
    for (std::size_t at = 1; at < lines.size(); ++at)
        if (!lines[at].starts_with('#'))
            text.lines.push_back(lines[at].substr(0, text_width));
    return text;
}

void draw_window(std::string_view title) {
    form_field none[1];
    form window{.number = help_form_number,
                .top = window_top,
                .left = window_left,
                .bottom = window_bottom,
                .right = window_right,
                .frame = frame_double,
                .fields = none};
    form_open(window, false);
    scr_write_text(title_row, title_column, colour::window, title);
}

void draw_text(const help_text& text, int top) {
    for (int row = 0; row < text_rows; ++row) {
        const std::size_t line = std::size_t(top + row);
        std::string shown = line < text.lines.size() ? text.lines[line] : std::string();
        shown.resize(text_width, ' ');
        scr_write_text(text_row + row, text_column, colour::window, shown);
    }
    const int total = int(text.lines.size());
    win_vertical_scroll_bar(text_row, scroll_bar_column, text_rows, total > text_rows ? top : -1,
                            total);
}

// What the viewer does next after a level.
struct next_step {
    enum { back, close_all, show } what = back;
    page_key page;
};

// Nothing for a key that the level keeps to itself.
std::optional<next_step> step_for(int code) {
    switch (code) {
    case key::escape: return next_step{};
    case key::f3: return next_step{next_step::close_all};
    case key::f1: return next_step{next_step::show, {.item = help_item_on_help}};
    case key::f2: return next_step{next_step::show, {.item = help_item_general}};
    case key::f9: return next_step{next_step::show, {.item = help_item_keys}};
    case key::f11: return next_step{next_step::show, {.index = true}};
    default: return std::nullopt;
    }
}

next_step show_text(page_key& page) {
    const help_text text = text_of(page);
    const int last_top = std::max(int(text.lines.size()) - text_rows, 0);
    draw_window(text.title);
    for (int& top = page.top;;) {
        draw_text(text, top);
        scr_goto(text_row, text_column);
        const int code = win_read_key();
        switch (code) {
        case key::up: --top; break;
        case key::down: ++top; break;
        case key::page_up: top -= text_rows; break;
        case key::page_down: top += text_rows; break;
        case key::ctrl_page_up: top = 0; break;
        case key::ctrl_page_down: top = last_top; break;
        default:
            if (const std::optional<next_step> step = step_for(code))
                return *step;
        }
        top = std::clamp(top, 0, last_top);
    }
}

next_step show_index() {
    draw_window({});
    os_handle created = OS_NO_HANDLE;
    const std::string path = rf_make_temp_file(".tmp", false, created);
    int count = 0;
    const int written = path.empty() ? -1 : tt_write_help_index(path);
    const int file = written < 0 ? -1 : rf_open(path, sizeof(help_index_record), count, true);
    if (file < 0) {
        if (!path.empty())
            OS_delete_file(path.c_str());
        return {};
    }
    const scope_exit close([&] { rf_close(file); });
    help_index_record chosen{};
    list_box box{.row = text_row,
                 .column = text_column,
                 .width = text_width,
                 .height = text_rows,
                 .record_size = sizeof(help_index_record),
                 .display_offset = offsetof(help_index_record, title),
                 .result = writable_bytes_of(chosen)};
    if (list_box_attach(box, file) != 0)
        return {};
    for (;;) {
        const int code = list_box_run(box, file);
        if (code == key::enter && count > 0)
            return {next_step::show, {chosen.set, chosen.group, chosen.item}};
        if (const std::optional<next_step> step = step_for(code))
            return *step;
    }
}

void view(page_key first) {
    const kept_cursor cursor;
    state.open = true;
    win_menu_enable_push(false);
    const scope_exit closed([] {
        win_menu_enable_pop();
        state.open = false;
    });
    // The help form of the text table may move the window, so the whole screen is kept.
    auto saved = scr_save_area(0, 0, screen_rows - 1, screen_columns - 1);
    std::vector<page_key> levels{first};
    while (!levels.empty()) {
        const next_step step = levels.back().index ? show_index() : show_text(levels.back());
        if (step.what == next_step::back)
            levels.pop_back();
        else if (step.what == next_step::close_all)
            levels.clear();
        else if (levels.size() < most_levels)
            levels.push_back(step.page);
        else
            levels.back() = step.page;
    }
    scr_restore_area(std::move(saved));
}

}  // namespace

void win_help_push(int kind, int group, int item) {
    if (state.contexts.size() < most_contexts)
        state.contexts.push_back({kind, group, item});
    else
        ++state.ignored_pushes;
}

void win_help_pop() {
    if (state.ignored_pushes > 0)
        --state.ignored_pushes;
    else if (!state.contexts.empty())
        state.contexts.pop_back();
}

int win_help_depth() {
    return int(state.contexts.size());
}

bool win_help_key(help_page page) {
    switch (page) {
    case help_page::context:
        if (!state.contexts.empty()) {
            const auto [kind, group, item] = state.contexts.back();
            return win_help_show(kind, group, item);
        }
        return win_help_show(text_set_help, help_group_basic, help_item_general);
    case help_page::general:
        return win_help_show(text_set_help, help_group_basic, help_item_general);
    case help_page::keys: return win_help_show(text_set_help, help_group_basic, help_item_keys);
    case help_page::on_help:
        return win_help_show(text_set_help, help_group_basic, help_item_on_help);
    case help_page::index:
        if (state.open)
            return false;
        view({.index = true});
        return true;
    }
    return false;
}

bool win_help_show(int set, int group, int item) {
    if (state.open)
        return false;
    view({set, group, item});
    return true;
}

bool win_help_open() {
    return state.open;
}

}  // namespace qv::common
