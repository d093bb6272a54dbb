// The command interpreter. It is our own: no line ever reaches a shell of the host.
#pragma once

#include <string_view>

namespace qv::platform {

// Runs one command and returns its exit status, 0 for success. The command is copy (also a+b),
// echo, del, ren, md, rd, type, or a program (*.exe) in the current directory or on PATH. `<`, `>`
// and `>>` redirect it, to nul if need be. Failures are told on standard output.
int run_command_line(std::string_view line);

}  // namespace qv::platform
