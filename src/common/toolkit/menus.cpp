#include "common/toolkit/menus.h"

#include <algorithm>
#include <list>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/text.h"
#include "common/console/screen.h"
#include "common/toolkit/drawing.h"
#include "common/toolkit/help.h"
#include "common/toolkit/key_reader.h"
#include "common/toolkit/text_table.h"

namespace qv::common {
namespace {

namespace entry_flag {
enum : std::uint8_t { real = 0x01, disabled = 0x02, checked = 0x04 };
}

struct labelled {
    std::string text;
    int hot_key = -1;  // index into the text
    bool disabled = false;
};

struct menu {
    int number = 0;
    int column = 0;
    labelled title;
    std::vector<labelled> entries;
    std::vector<std::uint8_t> flags;
    int widest = 0;
};

struct bar_place {
    int row = 0, column = 0, right = screen_columns - 1;
};

struct saved_menus {
    std::list<menu> ring;
    bar_place bar;
};

constexpr std::size_t most_saved = 30;
constexpr std::size_t most_enable_flags = 29;

struct menu_state {
    std::list<menu> ring;  // in the order of their numbers
    bar_place bar;
    std::vector<saved_menus> saved;
    int ignored_pushes = 0;  // beyond the stack of saved menus
    std::vector<bool> enable_flags;
    int ignored_enable_pushes = 0;  // pushed beyond the stack; their pops take nothing off
};
menu_state state;

labelled label_of(std::string_view line) {
    labelled label;
    std::size_t digits = 0;
    while (digits < line.size() && is_digit(line[digits]))
        ++digits;
    if (digits > 0 && digits < line.size() && line[digits] == ' ') {
        const int position = *leading_number(line.substr(0, digits));
        line.remove_prefix(digits + 1);
        label.disabled = position == 0;
        if (position > 0 && std::size_t(position) <= line.size())
            label.hot_key = position - 1;
    }
    label.text = line;
    return label;
}

char hot_letter(const labelled& label) {
    return label.hot_key < 0 ? '\0' : to_upper(label.text[std::size_t(label.hot_key)]);
}

void place_titles() {
    int column = state.bar.column;
    for (menu& each : state.ring) {
        each.column = column;
        column += int(each.title.text.size()) + 2;
    }
}

menu* find_menu(int number) {
    const auto found = std::ranges::find(state.ring, number, &menu::number);
    return found == state.ring.end() ? nullptr : &*found;
}

void set_flag(int number, int entry, std::uint8_t flag, bool on) {
    menu* found = find_menu(number);
    if (!found || entry < 0 || std::size_t(entry) >= found->flags.size())
        return;
    std::uint8_t& flags = found->flags[std::size_t(entry)];
    flags = on ? flags | flag : flags & ~flag;
}

void write_label(int row, int column, const labelled& label, int colour, int hot_colour) {
    scr_write_text(row, column, colour, label.text);
    if (label.hot_key >= 0)
        scr_paint_row(row, column + label.hot_key, hot_colour, 1);
}

void draw_bar(const menu* open) {
    const bar_place& bar = state.bar;
    scr_fill_row(bar.row, bar.column, colour::menu_bar, ' ', bar.right - bar.column + 1);
    for (const menu& each : state.ring) {
        const int colour = &each == open ? colour::current_row : colour::menu_bar;
        if (each.column + int(each.title.text.size()) + 1 > bar.right)
            break;
        scr_fill_row(bar.row, each.column, colour, ' ', int(each.title.text.size()) + 2);
        write_label(bar.row, each.column + 1, each.title, colour, colour::hot_key);
    }
}

// The pull-down's inside: a cell for the check sign, then the entries.
struct pull_down {
    int top, left, bottom, right;
};

pull_down place_of(const menu& shown) {
    const int width = shown.widest + 2;
    const int left = std::clamp(shown.column + 1, 1, screen_columns - 1 - width);
    const int top = state.bar.row + 2;
    return {top, left, top + int(shown.entries.size()) - 1, left + width - 1};
}

void draw_pull_down(const menu& shown, int current) {
    const pull_down at = place_of(shown);
    scr_clear_area(at.top, at.left, at.bottom, at.right, colour::window);
    win_frame(at.top, at.left, at.bottom, at.right, frame_style::single);
    for (std::size_t entry = 0; entry < shown.entries.size(); ++entry) {
        const int row = at.top + int(entry);
        const std::uint8_t flags = shown.flags[entry];
        if (!(flags & entry_flag::real)) {
            scr_fill_row(row, at.left - 1, colour::window, '\xC4', at.right - at.left + 3);
            scr_fill_row(row, at.left - 1, colour::window, '\xC3', 1);
            scr_fill_row(row, at.right + 1, colour::window, '\xB4', 1);
            continue;
        }
        const int colour = int(entry) == current          ? colour::current_row
                           : flags & entry_flag::disabled ? colour::disabled
                                                          : colour::window;
        scr_fill_row(row, at.left, colour, ' ', at.right - at.left + 1);
        win_check_mark(row, at.left, flags & entry_flag::checked, colour);
        write_label(row, at.left + 1, shown.entries[entry], colour,
                    flags & entry_flag::disabled ? colour : colour::hot_key);
    }
    win_goto(at.top + std::max(current, 0), at.left);
}

int next_entry(const menu& shown, int from, int step) {
    const int count = int(shown.entries.size());
    for (int moved = 1; moved <= count; ++moved) {
        const int entry = ((from + step * moved) % count + count) % count;
        if (shown.flags[std::size_t(entry)] & entry_flag::real)
            return entry;
    }
    return -1;
}

int entry_with_letter(const menu& shown, char letter) {
    for (std::size_t entry = 0; entry < shown.entries.size(); ++entry)
        if ((shown.flags[entry] & entry_flag::real) &&
            hot_letter(shown.entries[entry]) == to_upper(letter))
            return int(entry);
    return -1;
}

// Runs one pulled-down menu: the chosen entry, -1 for Esc, or -2 and -3 to go to the menu before
// or after.
int run_pull_down(const menu& shown) {
    const pull_down at = place_of(shown);
    auto saved = scr_save_area(at.top - 1, at.left - 1, at.bottom + 1, at.right + 1);
    int current = next_entry(shown, -1, 1), chosen = -1;
    for (;;) {
        draw_pull_down(shown, current);
        const int code = win_read_key();
        if (code == key::escape || code == key::left || code == key::right) {
            chosen = code == key::escape ? -1 : code == key::left ? -2 : -3;
            break;
        }
        if ((code == key::up || code == key::down) && current >= 0) {
            current = next_entry(shown, current, code == key::up ? -1 : 1);
            continue;
        }
        const int entry = code == key::enter ? current
                          : code > 0 && code < 256 && is_letter(char(code))
                              ? entry_with_letter(shown, char(code))
                              : -1;
        if (entry >= 0 && !(shown.flags[std::size_t(entry)] & entry_flag::disabled)) {
            chosen = entry;
            break;
        }
        if (code != 0)
            win_beep();
    }
    scr_restore_area(std::move(saved));
    return chosen;
}

int answer_for(const menu& chosen, int entry) {
    if (chosen.number != help_menu_number)
        return (chosen.number + 1) * 256 + entry + 1;
    constexpr help_page pages[] = {help_page::on_help, help_page::general, help_page::keys,
                                   help_page::index};
    if (entry >= 0 && std::size_t(entry) < std::size(pages))
        win_help_key(pages[entry]);
    return 0;
}

}  // namespace

int win_menu_load(int number) {
    const std::vector<std::string> title = tt_entry_lines(text_set_menus, number, 0);
    if (title.empty())
        return 1;
    try {
        menu loaded{.number = number, .title = label_of(title.front())};
        std::size_t packed = 1;  // the empty string that ends them
        for (int item = 1;; ++item) {
            tt_entry entry;
            if (tt_find(text_set_menus, number, item, entry) != 0)
                break;
            const std::string line = tt_first_line(text_set_menus, number, item);
            labelled label = label_of(line);
            if ((packed += label.text.size() + 1) > std::size_t(most_menu_text))
                break;
            std::uint8_t flags = line.empty() ? 0 : entry_flag::real;
            if (label.disabled)
                flags |= entry_flag::disabled;
            loaded.widest = std::max(loaded.widest, int(label.text.size()));
            loaded.entries.push_back(std::move(label));
            loaded.flags.push_back(flags);
        }
        std::erase_if(state.ring, [&](const menu& old) { return old.number == number; });
        const auto later = std::ranges::find_if(
            state.ring, [&](const menu& each) { return each.number > number; });
        state.ring.insert(later, std::move(loaded));
    } catch (const std::bad_alloc&) {
        return 1;
    }
    place_titles();
    return 0;
}

void win_menu_clear() {
    state.ring.clear();
}

void win_menu_set_bar(int row, int column, int right) {
    state.bar = {std::clamp(row, 0, screen_rows - 1), std::clamp(column, 0, screen_columns - 1),
                 std::clamp(right, column, screen_columns - 1)};
    place_titles();
}

void win_menu_draw_bar() {
    if (!state.ring.empty())
        draw_bar(nullptr);
}

void win_menu_enable(int menu, int entry, bool enabled) {
    set_flag(menu, entry, entry_flag::disabled, !enabled);
}

void win_menu_check(int menu, int entry, bool checked) {
    set_flag(menu, entry, entry_flag::checked, checked);
}

bool win_menu_is_checked(int number, int entry) {
    const menu* found = find_menu(number);
    return found && entry >= 0 && std::size_t(entry) < found->flags.size() &&
           (found->flags[std::size_t(entry)] & entry_flag::checked);
}

int win_menu_bar(char letter) {
    if (state.ring.empty() || !win_menus_enabled())
        return 0;
    auto open = state.ring.begin();
    if (letter != 0) {
        open = std::ranges::find_if(state.ring, [&](const menu& each) {
            return hot_letter(each.title) == to_upper(letter);
        });
        if (open == state.ring.end())
            return 0;
    }
    const kept_cursor cursor;
    win_menu_enable_push(false);
    auto saved_bar = scr_save_area(state.bar.row, state.bar.column, state.bar.row, state.bar.right);
    int answer = 0;
    for (;;) {
        draw_bar(&*open);
        const int chosen = run_pull_down(*open);
        if (chosen >= 0) {
            answer = answer_for(*open, chosen);
            break;
        }
        if (chosen == -1)
            break;
        if (chosen == -2)
            open = open == state.ring.begin() ? std::prev(state.ring.end()) : std::prev(open);
        else if (++open == state.ring.end())
            open = state.ring.begin();
    }
    scr_restore_area(std::move(saved_bar));
    win_menu_enable_pop();
    return answer;
}

void win_menu_push() {
    if (state.saved.size() >= most_saved) {
        ++state.ignored_pushes;
        return;
    }
    state.saved.push_back({std::move(state.ring), state.bar});
    state.ring.clear();
}

void win_menu_pop() {
    if (state.ignored_pushes > 0) {
        --state.ignored_pushes;
        return;
    }
    if (state.saved.empty())
        return;
    state.ring = std::move(state.saved.back().ring);
    state.bar = state.saved.back().bar;
    state.saved.pop_back();
    win_menu_draw_bar();
}

void win_menu_enable_push(bool enabled) {
    if (state.enable_flags.size() < most_enable_flags)
        state.enable_flags.push_back(enabled);
    else
        ++state.ignored_enable_pushes;
}

void win_menu_enable_pop() {
    if (state.ignored_enable_pushes > 0)
        --state.ignored_enable_pushes;
    else if (!state.enable_flags.empty())
        state.enable_flags.pop_back();
}

bool win_menus_enabled() {
    return state.enable_flags.empty() || state.enable_flags.back();
}

}  // namespace qv::common
