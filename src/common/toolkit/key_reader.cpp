#include "common/toolkit/key_reader.h"

#include "common/console/screen.h"
#include "common/toolkit/help.h"
#include "common/toolkit/menus.h"
#include "platform/keyboard.h"

namespace qv::common {
namespace {

struct key_reader_state {
    key_hook hook = nullptr;
    bool inserting = false;
    bool beeping = true;
};
key_reader_state state;

// What help or the menu bar make of a key without character.
int answer_to(int code) {
    if (const char letter = win_alt_letter(code - key::extended))
        return win_menu_bar(letter);
    switch (code) {
    case key::f1: return win_help_key(help_page::context) ? 0 : code;
    case key::f2: return win_help_key(help_page::general) ? 0 : code;
    case key::f9: return win_help_key(help_page::keys) ? 0 : code;
    case key::f11: return win_help_key(help_page::index) ? 0 : code;
    case key::f10: return win_menu_bar(0);
    default: return code;
    }
}

}  // namespace

int win_read_key() {
    for (;;) {
        const int character = scr_get_key();
        const int result = character != 0 ? character : answer_to(key::extended + scr_get_key());
        if (!state.hook || state.hook(result) == 0)
            return result;
    }
}

void win_set_key_hook(key_hook hook) {
    state.hook = hook;
}

char win_alt_letter(int extended_code) {
    if (extended_code <= 0)
        return 0;
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        if (platform::letter_scan_code(letter) == extended_code)
            return letter;
    return 0;
}

bool win_toggle_insert() {
    state.inserting = !state.inserting;
    scr_cursor_shape(state.inserting ? cursor_small : cursor_block);
    return state.inserting;
}

bool win_inserting() {
    return state.inserting;
}

void win_beep_on() {
    state.beeping = true;
}

void win_beep_off() {
    state.beeping = false;
}

void win_beep() {
    if (state.beeping)
        scr_beep();
}

}  // namespace qv::common
