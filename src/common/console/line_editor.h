// Prompted input: "prompt: [text      ]" on the cursor's row.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace qv::common {

enum : int { input_accepted = 0, input_escaped = -1 };

enum class field_echo { plain, masked };

// The scr_prompt_field contract: the text is the default, and is edited in place, also when Esc
// ends the input. An accepted text loses its trailing blanks.
int scr_input_field(std::string_view prompt, std::string& text, int width,
                    field_echo echo = field_echo::plain);

// The same for a record's field, which has room for `width` characters and a NUL.
int scr_input_field(std::string_view prompt, std::span<char> field, int width);

// The editor itself; false after Esc or for a negative width. With `fixed`, typing the last
// character ends the input too. A field has at most 77 columns, and a long prompt is cut to fit.
bool scr_edit_line(std::string_view prompt, std::string& text, int width, bool fixed,
                   field_echo echo = field_echo::plain);

// Where the editor gets its keys; at first from scr_get_whole_key. The code 0 is a key that the
// reader has used itself.
using key_reader = int (*)();
void scr_set_key_reader(key_reader reader);

}  // namespace qv::common
