// Install scripts: a command a line, until one fails. docs/formats.md has the language.
#pragma once

#include <string>
#include <string_view>

#include "common/script/frames.h"

namespace qv::common {

enum : int { script_failed = -1, script_no_memory = -2, script_invalid_line = -10 };

// Runs the script that the first argument names, as in script_run({"install1.inp", "A:", "C:"}).
// 0, one of the results above, or that of the command that failed; 1 without arguments. Every
// failure has been told on the console.
int script_run(const script_arguments& arguments);

// Reads and expands the current frame's line, and leaves the cursor behind its first word. The
// command's index, script_end or script_invalid_line.
inline constexpr int script_end = -1;
int script_read_line(std::string& line, std::string_view& cursor);

enum : int {
    expand_done = 0,
    expand_unclosed_name = 1,
    expand_value_too_long = 2,
    expand_line_too_long = 3,
    expand_beyond_size = 4,
};

// Replaces %0 to %9 by the current frame's arguments and %NAME% by an environment variable. The
// result may have 511 characters, and must leave two of `size` free. A failure changes nothing.
int script_expand(std::string& line, std::size_t size);

}  // namespace qv::common
