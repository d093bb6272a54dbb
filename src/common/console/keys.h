// Keys, with the codes of the PC's keyboard services.
#pragma once

#include "platform/keyboard.h"

namespace qv::common {

// Waits for a key and returns its character. For a key that has none it returns 0, and at the next
// call the key's extended code.
int scr_get_key();

// Without waiting or taking it: a pending extended code, or the next key's character (0 if it has
// none), or no_key_waiting.
inline constexpr int no_key_waiting = 255;
int scr_peek_key();

// The first discards all that was typed ahead; the second only an extended code.
void scr_flush_keys();
void scr_forget_pending_key();

// Waits for a key and returns its code in one piece: the character, or key::extended + the
// extended code.
int scr_get_whole_key();

namespace key {
enum : int {
    backspace = 8,
    tab = 9,
    enter = 13,
    escape = 27,
    ctrl_backspace = 127,

    extended = 256,
    shift_tab = extended + 15,
    f1 = extended + 59,
    f2 = extended + 60,
    f3 = extended + 61,
    f9 = extended + 67,
    f10 = extended + 68,
    home = extended + 71,
    up = extended + 72,
    page_up = extended + 73,
    left = extended + 75,
    right = extended + 77,
    end = extended + 79,
    down = extended + 80,
    page_down = extended + 81,
    insert = extended + 82,
    del = extended + 83,
    ctrl_left = extended + 115,
    ctrl_right = extended + 116,
    ctrl_page_down = extended + 118,
    ctrl_page_up = extended + 132,
    f11 = extended + 133,
    ctrl_del = extended + 147,
};
}

}  // namespace qv::common
