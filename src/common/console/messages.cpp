#include "common/console/messages.h"

#include <utility>

#include "base/text.h"
#include "common/console/screen.h"
#include "platform/output.h"

namespace qv::common {
namespace {

constexpr int title_rows = 2;

bool title_drawn = false;

// False when there is no line end to cut at.
bool cut_at_line_end(std::string_view& text) {
    const std::size_t end = text.find('\n');
    text = text.substr(0, end);
    return end != text.npos;
}

int tell(const std::string& text) {
    msg_print(text);
    return OS_ANSWER_GO_ON;
}

}  // namespace

std::optional<std::string> msg_title;

void msg_draw_title() {
    if (!msg_title)
        return;
    const std::string title = msg_title->substr(0, screen_columns);
    std::string row = std::string((screen_columns - title.size()) / 2, ' ') + title;
    row.resize(screen_columns, ' ');
    scr_write_text(0, 0, title_colour, row);
    scr_fill_row(1, 0, text_colour, '-', screen_columns);
}

void scr_clear() {
    const int first_row = msg_title ? title_rows : 0;
    msg_draw_title();
    scr_goto(0, 0);
    scr_set_buffer_size(screen_columns, screen_rows);
    scr_clear_area(first_row, 0, screen_rows - 1, screen_columns - 1, text_colour);
    scr_goto(first_row, 0);
}

void msg_print(std::string_view text) {
    msg_print_line("%s", text);
    if (!std::exchange(title_drawn, true))
        msg_draw_title();
}

void msg_error(std::string_view text) {
    msg_print_line("ERROR: %s\n", text);
    msg_draw_title();
}

int msg_error_answer(std::string_view text, int answer) {
    msg_error(text);
    return answer;
}

void msg_print_line(std::string_view form, std::string_view text) {
    const int line_ends = cut_at_line_end(form) + cut_at_line_end(text);
    std::string line;
    while (!form.empty()) {
        const bool is_text = form.starts_with("%s");
        line += is_text ? text : form.substr(0, 1);
        form.remove_prefix(is_text || form.starts_with("%%") ? 2 : 1);
    }
    platform::write_output(line);
    for (int count = 0; count < line_ends; ++count)
        scr_next_row();
}

void msg_print_format(std::string_view form) {
    msg_print_line(form, {});
}

int copy_progress_report(int, int quiet, int kind, const char* const* paths) {
    if (quiet)
        return OS_ANSWER_GO_ON;
    switch (kind) {
    case OS_NOTIFY_EMPTYING_DIRECTORY: return tell(format("removing directory %s\n", paths[0]));
    case OS_NOTIFY_CANNOT_REMOVE_DIRECTORY:
        return msg_error_answer(format("failed to remove directory %s\n", paths[0]),
                                OS_ANSWER_GO_ON);
    case OS_NOTIFY_DELETING_FILE: return tell(format("removing file %s\n", paths[0]));
    case OS_NOTIFY_CANNOT_DELETE_FILE:
        return msg_error_answer(format("failed to remove file %s\n", paths[0]), OS_ANSWER_GO_ON);
    case OS_NOTIFY_COPYING: return tell(format("%s -> %s\n", paths[0], paths[1]));
    case OS_NOTIFY_CANNOT_OPEN_SOURCE:
        return msg_error_answer(format("copy: cannot open source %s\n", paths[0]), OS_ANSWER_STOP);
    case OS_NOTIFY_CANNOT_OPEN_TARGET:
        return msg_error_answer(format("copy: cannot open target %s\n", paths[1]), OS_ANSWER_STOP);
    case OS_NOTIFY_CANNOT_REMOVE_PARTIAL_COPY:
        return msg_error_answer(
            format("copy: cannot remove partially copied target %s\n", paths[1]), OS_ANSWER_GO_ON);
    case OS_NOTIFY_CANNOT_COPY:
        return msg_error_answer(format("copy: cannot copy %s to %s\n", paths[0], paths[1]),
                                OS_ANSWER_STOP);
    default: return OS_ANSWER_GO_ON;
    }
}

}  // namespace qv::common
