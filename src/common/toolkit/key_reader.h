// The key reader of every prompt and window: the console's keys, with the function keys for help
// and the menu bar taken care of on the way.
#pragma once

#include "common/console/keys.h"

namespace qv::common {

namespace key {
enum : int {
    space = ' ',
    f4 = extended + 62,
    shift_f3 = extended + 86,
    alt_up = extended + 152,
    alt_down = extended + 160,
    // Up to here, results of win_read_key are keys; a menu's entry is answered above it.
    menu_entry = extended * 2,
};
}

// Waits for a key and returns its character (1 to 255) or key::extended + its extended code. F1
// opens help on the current context, F2 the general help, F9 the keys page and F11 the help index;
// each then returns 0, or the key itself while help is open already. F10 and Alt with a letter open
// the menu bar, and the result is its answer: 0 for nothing, else (menu number + 1) * 256 + entry
// number + 1.
int win_read_key();

// Sees every result of win_read_key; when it answers nonzero the reader waits for another key.
using key_hook = int (*)(int code);
void win_set_key_hook(key_hook hook);

// The letter of an Alt+letter extended code, or 0.
char win_alt_letter(int extended_code);

// The insert switch of the form fields, shown by the cursor: a small one while inserting, a block
// while overwriting. It starts off.
bool win_toggle_insert();
bool win_inserting();

// Beeping starts on; win_beep sounds only while it is.
void win_beep_on();
void win_beep_off();
void win_beep();

}  // namespace qv::common
