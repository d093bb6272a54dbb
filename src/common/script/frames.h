// The stack of running scripts. Level 0 is always there; a nested script gets a level of its own.
#pragma once

#include <string>
#include <vector>

namespace qv::common {

// The first is the script's file name.
using script_arguments = std::vector<std::string>;

struct script_frame {
    script_arguments arguments;
    std::string text;
    std::size_t read_position = 0;
    std::size_t line_end = 0;
    std::size_t next_line = 0;
    bool valid = false;
};

script_frame& script_current_frame();
bool script_frame_flag();

// 0, or -1 at level 99. A frame without arguments takes over those of the frame below.
int script_push(script_frame frame);

// Pushes a copy of the current frame, which hands its arguments over.
int script_push_copy(bool valid);

// Drops the top frame and gives its arguments to the one below: 0, or -1 at level 0.
int script_pop();

// The same, keeping a copy: 0, -1 without a place for it, or -2 at level 0.
int script_pop_into(script_frame* dropped);

// Frees all scripts and ends the program.
[[noreturn]] void script_unwind_exit(int status);

}  // namespace qv::common
