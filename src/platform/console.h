// The process's console: a screen buffer shown on standard output, and keys from standard input.
// Either may be a terminal or not.
#pragma once

#include "base/function_ref.h"
#include "platform/keyboard.h"
#include "platform/screen_buffer.h"

namespace qv::platform {

// From take_console on, keys come one by one and unechoed, and write_output lands in the buffer.
// release_console hands the terminal back as it was, for another program's use; so does any end of
// the process. Either may be called twice. False when the terminal could not be restored.
void take_console();
bool release_console();

// Lends the buffer, and then shows what was changed.
void change_screen(function_ref<void(screen_buffer&)> change);
void read_screen(function_ref<void(const screen_buffer&)> read);

void sound_bell();

// Waits for a key. The end of the input ends the process, with a message and exit code 1.
key_press read_key();

// The next key, if one is there, which stays.
std::optional<key_press> peek_key();

// Forgets what was typed ahead at a terminal. Other input is never discarded.
void discard_keys();

}  // namespace qv::platform
