#include <algorithm>
#include <string>

#include "base/scope_exit.h"
#include "base/text.h"
#include "common/toolkit/drawing.h"
#include "common/toolkit/forms.h"
#include "common/toolkit/key_reader.h"
#include "common/toolkit/list_box.h"
#include "common/toolkit/menus.h"
#include "common/toolkit/record_files.h"

namespace qv::common {
namespace {

constexpr int default_pick_height = 8;

bool accepts(const form_field& field, char c) {
    switch (field.type) {
    case integer_field:
    case long_field: return is_digit(c);
    case date_field:
        return is_digit(c) || std::string_view(" ,-./\\").find(c) != std::string_view::npos;
    case time_field:
        return is_digit(c) || std::string_view(" .:;").find(c) != std::string_view::npos;
    default: return !(field.flags & field_flag::digits_only) || is_digit(c);
    }
}

bool opens_pick_list(const form_field& field, int code) {
    return field.type == pick_field &&
           (code == key::f4 || code == key::alt_up || code == key::alt_down);
}

// The text being edited, with the cursor, which may stand one past the last cell.
struct edited_field {
    const form_field& field;
    std::string text;
    std::size_t position = 0;
    std::size_t scroll = 0;
    bool typed = false;

    std::size_t width() const { return text.size(); }

    std::size_t end_of_text() const {
        const std::size_t last = text.find_last_not_of(' ');
        return last == std::string::npos ? 0 : std::min(last + 1, width());
    }

    std::size_t word_before() const {
        std::size_t at = position;
        while (at > 0 && text[at - 1] == ' ')
            --at;
        while (at > 0 && text[at - 1] != ' ')
            --at;
        return at;
    }

    std::size_t word_after() const {
        std::size_t at = position;
        while (at < width() && text[at] != ' ')
            ++at;
        while (at < width() && text[at] == ' ')
            ++at;
        return at;
    }

    bool full() const { return win_inserting() ? text.back() != ' ' : position >= width(); }

    void erase_at(std::size_t at) {
        text.erase(at, 1);
        text.push_back(' ');
    }

    void draw() const {
        const std::size_t shown = std::size_t(form_field_shown_width(field));
        int colour = field.flags & field_flag::masked        ? colour::masked
                     : field.flags & field_flag::no_brackets ? colour::window
                                                             : colour::field;
        std::string part = text.substr(std::min(scroll, width()), shown);
        part.resize(shown, ' ');
        scr_write_text(field.row, field.column, colour, part);
        win_goto(field.row, field.column + int(std::min(position - scroll, shown - 1)));
    }

    void follow_cursor() {
        const std::size_t shown = std::max<std::size_t>(form_field_shown_width(field), 1);
        if (position < scroll)
            scroll = position;
        else if (position >= scroll + shown)
            scroll = std::min(position, width()) - shown + 1;
    }
};

// What a key does inside the field; the key that ends it, or 0 to go on.
int edit_key(edited_field& edited, int code) {
    const form_field& field = edited.field;
    const bool read_only = field.flags & field_flag::read_only;
    std::string& text = edited.text;
    std::size_t& position = edited.position;
    if (code > 0 && code < key::extended && code != key::backspace && code != key::ctrl_backspace &&
        code >= ' ') {
        char c = char(code);
        if (read_only)
            return 0;
        if (!accepts(field, c)) {
            win_beep();
            return 0;
        }
        if (field.flags & field_flag::upper_case)
            c = to_upper(c);
        if ((field.flags & field_flag::clear_on_typing) && !edited.typed && position == 0)
            text.assign(text.size(), ' ');
        edited.typed = true;
        if (edited.full()) {
            if ((field.flags & field_flag::leave_when_full) || edited.width() == 1)
                return key::tab;
            win_beep();
            return 0;
        }
        if (win_inserting()) {
            text.insert(position, 1, c);
            text.pop_back();
        } else {
            text[position] = c;
        }
        ++position;
        return 0;
    }
    const bool changes = code == key::backspace || code == key::del || code == key::ctrl_del ||
                         code == key::ctrl_backspace;
    if (changes && read_only) {
        win_beep();
        return 0;
    }
    switch (code) {
    case 0: return 0;
    case key::backspace:
        if (position == 0)
            win_beep();
        else
            edited.erase_at(--position);
        return 0;
    case key::del:
        if (position < edited.width())
            edited.erase_at(position);
        return 0;
    case key::ctrl_del: std::fill(text.begin() + position, text.end(), ' '); return 0;
    case key::ctrl_backspace:
        text.assign(text.size(), ' ');
        position = 0;
        return 0;
    case key::home: position = 0; return 0;
    case key::end: position = edited.end_of_text(); return 0;
    case key::left:
        if (position == 0)
            return code;
        --position;
        return 0;
    case key::right:
        if (position + 1 >= edited.width())
            return code;
        ++position;
        return 0;
    case key::ctrl_left:
        if (position == 0)
            return code;
        position = edited.word_before();
        return 0;
    case key::ctrl_right:
        if (edited.word_after() >= edited.width())
            return code;
        position = edited.word_after();
        return 0;
    case key::insert: win_toggle_insert(); return 0;
    default: return code;
    }
}

// Lists the filler's records under the field. Enter takes one into the text; F3 and Shift+F3 end
// the form too, and are returned.
int run_pick_list(edited_field& edited) {
    const form_field& field = edited.field;
    os_handle created = OS_NO_HANDLE;
    const std::string path = rf_make_temp_file(".tmp", true, created);
    if (path.empty())
        return 0;
    int count = 0;
    const int file = rf_open(created, path, std::max(field.width, 1), count, true);
    if (file < 0) {
        OS_delete_file(path.c_str());
        return 0;
    }
    const scope_exit close([&] { rf_close(file); });
    if (field.filler && field.filler(file) != 0)
        return 0;
    std::vector<std::uint8_t> chosen(std::size_t(std::max(field.width, 1)));
    const int height = field.pick_height == 0 ? default_pick_height : field.pick_height;
    popup shown = win_open_popup(field.row, field.column, form_field_shown_width(field), height);
    list_box box{.row = shown.top,
                 .column = shown.left,
                 .width = shown.right - shown.left + 1,
                 .height = shown.bottom - shown.top + 1,
                 .record_size = std::max(field.width, 1),
                 .result = chosen};
    int ended = 0;
    if (list_box_attach(box, file) == 0) {
        for (;;) {
            const int code = list_box_run(box, file);
            if (code == key::enter && rf_record_count(file) > 0) {
                std::copy_n(chosen.begin(), std::min(chosen.size(), edited.width()),
                            edited.text.begin());
                std::ranges::replace(edited.text, '\0', ' ');
                break;
            }
            if (code == key::escape || code == key::left || code == key::right ||
                code == key::enter)
                break;
            if (code == key::f3 || code == key::shift_f3) {
                ended = code;
                break;
            }
        }
    }
    win_close_popup(shown);
    return ended;
}

// Edits a text, number, date or time field, and returns the key that ended it.
int edit_field(const form_field& field, std::span<std::uint8_t> record) {
    edited_field edited{field, field_to_text(field, record)};
    if (edited.text.empty())
        edited.text = " ";
    edited.position = field.flags & field_flag::cursor_at_start
                          ? 0
                          : std::min(edited.end_of_text(), edited.width() - 1);
    edited.scroll = std::min<std::size_t>(field.scroll, edited.width());
    for (;;) {
        edited.follow_cursor();
        edited.draw();
        const int code = win_read_key();
        int ended = opens_pick_list(field, code) ? run_pick_list(edited) : edit_key(edited, code);
        if (ended == 0)
            continue;
        if (ended != key::escape && !(field.flags & field_flag::read_only) &&
            text_to_field(field, edited.text, record) != conversion_done) {
            win_beep();
            continue;
        }
        form_show_field(field, record);
        return ended;
    }
}

// The members of a field's group, from the first.
std::vector<std::size_t> group_of(std::span<form_field> fields, std::size_t member) {
    std::size_t first = member;
    for (std::size_t steps = 0; steps < fields.size() && fields[first].previous_in_group != 0;
         ++steps) {
        const std::ptrdiff_t to = std::ptrdiff_t(first) + fields[first].previous_in_group;
        if (to < 0 || std::size_t(to) >= fields.size())
            break;
        first = std::size_t(to);
    }
    std::vector<std::size_t> members{first};
    while (members.size() < fields.size() && fields[members.back()].next_in_group != 0) {
        const std::ptrdiff_t to =
            std::ptrdiff_t(members.back()) + fields[members.back()].next_in_group;
        if (to < 0 || std::size_t(to) >= fields.size() || to == std::ptrdiff_t(first))
            break;
        members.push_back(std::size_t(to));
    }
    return members;
}

bool inside(const form_field& field, std::span<const std::uint8_t> record) {
    return form_field_fits(field, record);
}

// Runs a radio, check or choice group from the member `current`, which follows the moves.
int edit_group(std::span<form_field> fields, std::size_t& current, std::span<std::uint8_t> record) {
    for (;;) {
        form_field& field = fields[current];
        for (const std::size_t member : group_of(fields, current))
            form_show_field(fields[member], record);
        win_goto(field.row, field.column + (field.type == choice_field ? field.text_offset : 0));
        const int code = win_read_key();
        const std::int8_t step = code == key::up     ? field.previous_in_group
                                 : code == key::down ? field.next_in_group
                                                     : 0;
        if (code == key::up || code == key::down) {
            const std::ptrdiff_t to = std::ptrdiff_t(current) + step;
            if (step == 0 || to < 0 || std::size_t(to) >= fields.size() ||
                !inside(fields[std::size_t(to)], record))
                continue;
            if (field.type == choice_field && !(field.flags & field_flag::read_only)) {
                record[std::size_t(field.offset)] = 0;
                record[std::size_t(fields[std::size_t(to)].offset)] = 1;
            }
            current = std::size_t(to);
            continue;
        }
        if (code == key::space && field.type != choice_field &&
            !(field.flags & field_flag::read_only)) {
            std::uint8_t& value = record[std::size_t(field.offset)];
            if (field.type == check_field) {
                value = value ? 0 : 1;
            } else {
                for (const std::size_t member : group_of(fields, current))
                    if (inside(fields[member], record))
                        record[std::size_t(fields[member].offset)] = 0;
                value = 1;
            }
            continue;
        }
        if (field.type == choice_field || code < ' ' || code > 255)
            return code;
    }
}

bool goes_on(int code, const form_field& field) {
    return code == key::tab || code == key::right || code == key::down || code == key::ctrl_right ||
           (field.type != pick_field && (code == key::alt_up || code == key::alt_down));
}

bool goes_back(int code) {
    return code == key::shift_tab || code == key::up || code == key::left || code == key::ctrl_left;
}

}  // namespace

form_end form_run(form& edited, int start, std::span<std::uint8_t> record,
                  const form_callback& callback) {
    std::span<form_field> fields = edited.fields;
    const auto end = std::ranges::find(fields, 0, &form_field::number);
    fields = fields.first(std::size_t(end - fields.begin()));
    if (fields.empty())
        return {key::escape, 0};
    const auto found = std::ranges::find(fields, start, &form_field::number);
    std::size_t current = found == fields.end() ? 0 : std::size_t(found - fields.begin());

    win_menu_enable_push(false);
    const scope_exit enable([] { win_menu_enable_pop(); });
    form_show_fields(edited, record);
    bool forward = true;
    for (std::size_t unusable = 0;;) {
        form_field& field = fields[current];
        int code = key::escape;
        std::int8_t step = 0;
        if (!inside(field, record)) {
            // Passed over the way the form was going; with nowhere to go it ends unedited.
            step = forward ? field.next : field.previous;
            if (++unusable > fields.size())
                step = 0;
        } else {
            unusable = 0;
            const bool grouped = field.type == radio_field || field.type == check_field ||
                                 field.type == choice_field;
            code = grouped ? edit_group(fields, current, record) : edit_field(field, record);
            if (callback && callback(fields[current].number, code) != 0)
                continue;
            const form_field& left = fields[current];
            forward = goes_on(code, left);
            step = forward ? left.next : goes_back(code) ? left.previous : 0;
        }
        const std::ptrdiff_t to = std::ptrdiff_t(current) + step;
        if (step == 0 || to < 0 || std::size_t(to) >= fields.size())
            return {code, fields[current].number};
        current = std::size_t(to);
    }
}

}  // namespace qv::common
