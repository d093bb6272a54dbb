// Messages to the administrator, under the screen's title.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <quillmarsh/os.h>

namespace qv::common {

// With a title, the screen's first two rows show it and a rule.
extern std::optional<std::string> msg_title;
void msg_draw_title();

// Starts a fresh screen of 25 rows, with the cursor under the title.
void scr_clear();

// A text is printed up to its first line end; if it has one, the cursor goes to the next row.
// msg_error puts "ERROR: " before it and ends the row, which makes two with the text's own.
void msg_print(std::string_view text);
void msg_error(std::string_view text);

// msg_error, then the given answer: how a step that stops on an error ends.
int msg_error_answer(std::string_view text, int answer = 1);

// The same for a form whose "%s" stands for the text, and for one without. "%%" is a per cent sign;
// there are no other conversions.
void msg_print_line(std::string_view form, std::string_view text);
void msg_print_format(std::string_view form);

// The os_notify_fn that tells each step of a copy or a removal, and stops a copy that fails.
int copy_progress_report(int failed, int quiet, int kind, const char* const* paths);

}  // namespace qv::common
