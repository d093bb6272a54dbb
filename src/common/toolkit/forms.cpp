#include "common/toolkit/forms.h"

#include <algorithm>
#include <vector>

#include "base/text.h"
#include "common/toolkit/drawing.h"
#include "common/toolkit/text_table.h"

namespace qv::common {
namespace {

constexpr int last_row = screen_rows - 1, last_column = screen_columns - 1;

bool framed(const form& shown) {
    return shown.frame >= frame_single && shown.frame <= frame_double_title_low;
}

// The form's own place, or the one that the layout's first line gives after ">".
void take_place(form& shown, std::string_view numbers) {
    int values[5] = {shown.top, shown.left, shown.bottom, shown.right, shown.frame};
    for (int& value : values) {
        numbers = trim_left(numbers, " ");
        const std::optional<std::int32_t> number = leading_number(numbers);
        if (!number)
            return;
        value = *number;
        numbers = trim_left(numbers, " -+");
        while (!numbers.empty() && is_digit(numbers.front()))
            numbers.remove_prefix(1);
    }
    shown.top = std::clamp(values[0], 0, last_row);
    shown.left = std::clamp(values[1], 0, last_column);
    shown.bottom = std::clamp(values[2], shown.top, last_row);
    shown.right = std::clamp(values[3], shown.left, last_column);
    shown.frame = values[4];
}

form_field* field_numbered(form& shown, int number) {
    for (form_field& field : shown.fields) {
        if (field.number == 0)
            break;
        if (field.number == number)
            return &field;
    }
    return nullptr;
}

// Turns the markers "[n...]" of a body line into the field's cells, and places the fields.
std::string resolve_markers(form& shown, std::string line, int row, int left) {
    for (std::size_t open = line.find('['); open != std::string::npos;
         open = line.find('[', open + 1)) {
        std::size_t digits = open + 1;
        while (digits < line.size() && is_digit(line[digits]))
            ++digits;
        const std::size_t close = line.find(']', open);
        if (digits == open + 1 || close == std::string::npos)
            continue;
        form_field* field = field_numbered(shown, *leading_number(line.substr(open + 1)));
        if (!field)
            continue;
        const int column = left + int(open) + 1;
        field->row = std::uint8_t(std::clamp(row, 0, 255));
        field->column = std::uint8_t(std::clamp(column, 0, 255));
        const std::size_t inside = close - open - 1;
        const bool colon = field->flags & field_flag::colon;
        const bool bare = field->flags & field_flag::no_brackets;
        switch (field->type) {
        case check_field:
        case radio_field: {
            const bool radio = field->type == radio_field;
            std::fill(line.begin() + open, line.begin() + close + 1, ' ');
            line[open] = colon ? ' ' : radio ? '(' : '[';
            line[open + 2] = colon ? ' ' : radio ? ')' : ']';
            field->shown_width = 1;
            break;
        }
        case choice_field: {
            line[open] = line[close] = ' ';
            std::fill(line.begin() + open + 1, line.begin() + digits, ' ');
            const std::size_t text = digits < close && line[digits] == ' ' ? digits + 1 : digits;
            field->text_offset = std::uint8_t(std::min<std::size_t>(text - open - 1, 255));
            field->shown_width = std::uint8_t(std::min<std::size_t>(close - text, 255));
            break;
        }
        default: {
            const bool read_only_pick =
                field->type == pick_field && (field->flags & field_flag::read_only);
            std::fill(line.begin() + open + 1, line.begin() + close, ' ');
            line[open] = colon || read_only_pick ? ':' : bare ? ' ' : '[';
            line[close] = colon || bare || read_only_pick ? ' ' : ']';
            field->shown_width = std::uint8_t(std::min<std::size_t>(inside, 255));
            if (field->width == 0)
                field->width = std::int32_t(inside);
        }
        }
        open = close;
    }
    return line;
}

int field_colour(const form_field& field) {
    return field.flags & field_flag::masked        ? colour::masked
           : field.flags & field_flag::no_brackets ? colour::window
                                                   : colour::field;
}

}  // namespace

std::unique_ptr<screen_area> form_open(form& shown, bool save_screen) {
    const std::vector<std::string> lines = tt_entry_lines(text_set_forms, shown.number, 0);
    std::string title;
    if (!lines.empty()) {
        const std::size_t end = lines.front().find('>');
        title = lines.front().substr(0, end);
        if (end != std::string::npos)
            take_place(shown, std::string_view(lines.front()).substr(end + 1));
    }
    const int margin = framed(shown) ? 1 : 0;
    std::unique_ptr<screen_area> saved;
    if (save_screen)
        saved = scr_save_area(shown.top - margin, shown.left - margin, shown.bottom + margin,
                              shown.right + margin);
    scr_clear_area(shown.top - margin, shown.left - margin, shown.bottom + margin,
                   shown.right + margin, colour::window);
    if (framed(shown))
        win_frame(shown.top, shown.left, shown.bottom, shown.right,
                  shown.frame == frame_single ? frame_style::single : frame_style::double_line);
    if (!title.empty() && !title.starts_with('#')) {
        const int width = shown.right - shown.left + 1;
        title = title.substr(0, std::size_t(width));
        const int row = shown.frame == frame_double_title_low ? shown.top : shown.top - margin;
        scr_write_text(row, shown.left + (width - int(title.size())) / 2, colour::form_title,
                       title);
    }
    int row = shown.top;
    for (std::size_t at = 1; at < lines.size(); ++at) {
        if (!lines[at].starts_with('#'))
            continue;
        const std::string body = resolve_markers(shown, lines[at].substr(1), row, shown.left);
        scr_write_text(row, shown.left, colour::window,
                       std::string_view(body).substr(
                           0, std::size_t(std::max(shown.right - shown.left + 1, 0))));
        ++row;
    }
    return saved;
}

void form_show_field(const form_field& field, std::span<const std::uint8_t> record) {
    if (!form_field_fits(field, record))
        return;
    const bool set = record[std::size_t(field.offset)] != 0;
    switch (field.type) {
    case check_field: win_check_mark(field.row, field.column, set); break;
    case radio_field: win_radio_mark(field.row, field.column, set); break;
    case choice_field:
        scr_paint_row(field.row, field.column + field.text_offset,
                      set ? colour::current_row : colour::window, field.shown_width);
        break;
    default: {
        const std::string text = field_to_text(field, record);
        const int width = form_field_shown_width(field);
        scr_write_text(field.row, field.column, field_colour(field),
                       std::string_view(text).substr(
                           std::min<std::size_t>(field.scroll, text.size()), std::size_t(width)));
    }
    }
}

void form_show_fields(const form& shown, std::span<const std::uint8_t> record) {
    for (const form_field& field : shown.fields) {
        if (field.number == 0)
            break;
        form_show_field(field, record);
    }
}

}  // namespace qv::common
