// Boxes in the middle of the screen: a message box that offers up to nine options, and a small
// status window that says the program is busy.
#pragma once

#include <cstdint>
#include <string_view>

namespace qv::common {

enum : int { message_information = 0, message_warning = 1, message_error = 2 };

// The text of a message box: an entry of the message set, or a text of its own.
struct message_text {
    int group = 0, item = 0;  // used while `text` is empty
    std::string_view text;
};

// Shows a box of the kind with the text and the options of `options` (bit n for the option text of
// item 7 + n), the `default_option` bit highlighted first. Up and Down move the highlight, Enter
// returns the chosen option's bit and Esc 0; without options any key closes the box with 0. The
// screen is restored afterwards. The error box beeps.
int win_message_box(int kind, const message_text& text, std::uint32_t options,
                    std::uint32_t default_option);

// The first call opens the status window, the next closes it again, and so on.
void win_status_window();

}  // namespace qv::common
