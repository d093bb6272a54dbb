#include "common/console/line_editor.h"

#include <algorithm>

#include "base/text.h"
#include "common/console/keys.h"
#include "common/console/messages.h"
#include "common/console/screen.h"

namespace qv::common {
namespace {

// The last column stays free.
constexpr int widest_field = screen_columns - int(std::string_view("[] ").size());
constexpr std::string_view after_prompt = ": ";

key_reader read_key = scr_get_whole_key;

// The text and what keys do to it. The position may lie beyond the text's end.
struct edited_text {
    std::string& text;
    std::size_t width;
    std::size_t position = 0;
    bool inserting = false;

    // False when the key cannot be obeyed.
    bool apply(int code) {
        switch (code) {
        case key::backspace: return apply(key::left) && apply(key::del);
        case key::del: text.erase(std::min(position, text.size()), 1); return true;
        case key::ctrl_backspace:
        case key::ctrl_del: text.resize(std::min(position, text.size())); return true;
        case key::home: return move_to(0);
        case key::end: return move_to(text.size());
        case key::left: return position > 0 && move_to(position - 1);
        case key::right: return position < width && move_to(position + 1);
        case key::insert: inserting = !inserting; return true;
        default: return code >= key::extended || (code >= ' ' && type(char(code)));
        }
    }

    bool move_to(std::size_t to) {
        position = to;
        return true;
    }

    bool type(char character) {
        if (position == width || (inserting && text.size() == width))
            return false;
        text.resize(std::max(text.size(), position), ' ');
        text.replace(position++, inserting ? 0 : 1, 1, character);
        return true;
    }
};

// Draws all but the field, and returns the field's first column.
int draw_frame(int row, std::string_view prompt, int width) {
    const int room = widest_field - width - int(after_prompt.size());
    std::string lead(prompt.substr(0, std::max(room, 0)));
    if (!lead.empty())
        lead += after_prompt;
    const int column = scr_write_text(row, 0, text_colour, lead + '[');
    scr_write_text(row, column + width, text_colour, "]");
    return column;
}

}  // namespace

int scr_input_field(std::string_view prompt, std::string& text, int width, field_echo echo) {
    if (!scr_edit_line(prompt, text, width, false, echo))
        return input_escaped;
    while (!text.empty() && std::uint8_t(text.back()) <= ' ')
        text.pop_back();
    return input_accepted;
}

int scr_input_field(std::string_view prompt, std::span<char> field, int width) {
    std::string text(field_text(field));
    const int result = scr_input_field(prompt, text, std::min(width, int(field.size()) - 1));
    set_field(field, text);
    return result;
}

bool scr_edit_line(std::string_view prompt, std::string& text, int width, bool fixed,
                   field_echo echo) {
    if (width < 0) {
        msg_print_format("\a!!!!!INTERNAL ERROR\n");
        return false;
    }
    width = std::min(width, widest_field);
    edited_text field{text, std::size_t(width)};
    text.resize(std::min(text.size(), field.width));

    int row = 0, column = 0;
    scr_get_cursor(row, column);
    column = draw_frame(row, prompt, width);
    int code = 0;
    const bool masked = echo == field_echo::masked;
    for (;;) {
        // Every typed character of a masked field shows as a star, a blank too, so that not even
        // where a secret's words end can be read off the screen.
        const std::string shown = masked ? std::string(text.size(), '*') : text;
        scr_write_text(row, column, masked ? masked_colour : text_colour,
                       shown + std::string(field.width - text.size(), ' '));
        scr_goto(row, column + int(field.position));
        if (fixed && field.position == field.width)
            break;
        code = read_key();
        if (code == key::enter || code == key::escape)
            break;
        if (!field.apply(code))
            scr_beep();
    }
    scr_goto(row + 1, 0);
    return code != key::escape;
}

void scr_set_key_reader(key_reader reader) {
    read_key = reader;
}

}  // namespace qv::common
