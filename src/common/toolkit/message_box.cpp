#include "common/toolkit/message_box.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/scope_exit.h"
#include "common/console/screen.h"
#include "common/toolkit/drawing.h"
#include "common/toolkit/key_reader.h"
#include "common/toolkit/menus.h"
#include "common/toolkit/text_table.h"

namespace qv::common {
namespace {

constexpr int message_group = 1;
constexpr int status_item = 1, first_title_item = 3, bottom_line_item = 6, first_option_item = 7;
constexpr int most_options = 9;

constexpr int saved_top = 5, saved_left = 19, saved_bottom = 21, saved_right = 60;
constexpr int box_top = 6, box_left = 20, box_right = 59;
constexpr int title_row = 6, text_row = 8, first_option_row = 10, option_column = 26;
constexpr int option_width = box_right - option_column - 5;

constexpr int status_row = 12, status_left = 30, status_right = 49, status_width = 20;

struct box_state {
    std::unique_ptr<screen_area> status_saved;
    std::optional<std::string> status_text;  // read once
};
box_state state;

void write_centred(int row, std::string_view text) {
    const int width = box_right - box_left + 1;
    text = text.substr(0, std::size_t(width));
    scr_write_text(row, box_left + (width - int(text.size())) / 2, colour::window, text);
}

std::string message_of(int group, int item) {
    return tt_first_line(text_set_messages, group, item);
}

}  // namespace

int win_message_box(int kind, const message_text& text, std::uint32_t options,
                    std::uint32_t default_option) {
    std::vector<std::uint32_t> bits;
    for (int option = 0; option < most_options; ++option)
        if (options & (1u << option))
            bits.push_back(1u << option);
    const int box_bottom = first_option_row + int(bits.size());

    const kept_cursor cursor;
    win_menu_enable_push(false);
    const scope_exit enable([] { win_menu_enable_pop(); });
    auto saved = scr_save_area(saved_top, saved_left, saved_bottom, saved_right);
    scr_clear_area(box_top, box_left, box_bottom, box_right, colour::window);
    win_frame(box_top, box_left, box_bottom, box_right, frame_style::single);
    write_centred(title_row, message_of(message_group, first_title_item + std::clamp(kind, 0, 2)));
    write_centred(text_row, text.text.empty() ? message_of(text.group, text.item) : text.text);
    write_centred(box_bottom, message_of(message_group, bottom_line_item));
    if (kind == message_error)
        win_beep();

    auto current = std::ranges::find(bits, default_option);
    std::size_t highlighted = current == bits.end() ? 0 : std::size_t(current - bits.begin());
    int answer = 0;
    for (;;) {
        for (std::size_t option = 0; option < bits.size(); ++option) {
            std::string shown =
                message_of(message_group, first_option_item + std::countr_zero(bits[option]));
            shown.resize(option_width, ' ');
            scr_write_text(first_option_row + int(option), option_column,
                           option == highlighted ? colour::current_row : colour::window, shown);
        }
        scr_goto(first_option_row + int(highlighted), option_column);
        const int code = win_read_key();
        if (code == 0)
            continue;
        if (bits.empty() || code == key::escape)
            break;
        if (code == key::enter) {
            answer = int(bits[highlighted]);
            break;
        }
        if (code == key::up)
            highlighted = (highlighted + bits.size() - 1) % bits.size();
        else if (code == key::down)
            highlighted = (highlighted + 1) % bits.size();
    }
    scr_restore_area(std::move(saved));
    return answer;
}

void win_status_window() {
    const kept_cursor cursor;
    if (state.status_saved) {
        scr_restore_area(std::move(state.status_saved));
        return;
    }
    if (!state.status_text)
        state.status_text = message_of(message_group, status_item).substr(0, status_width);
    state.status_saved =
        scr_save_area(status_row - 2, status_left - 1, status_row + 2, status_right + 1);
    scr_clear_area(status_row - 1, status_left, status_row + 1, status_right, colour::window);
    win_frame(status_row - 1, status_left, status_row + 1, status_right, frame_style::single);
    scr_write_text(status_row, status_left, colour::window, *state.status_text);
}

}  // namespace qv::common
