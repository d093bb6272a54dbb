// The commands of install scripts.
#pragma once

#include <string_view>

namespace qv::common {

// Gets the whole line and what follows its first word; any result but 0 ends the script.
using script_handler = int(std::string_view line, std::string_view cursor);

script_handler script_cmd_rem, script_cmd_cls, script_cmd_echo, script_cmd_shell;
script_handler script_cmd_copy, script_cmd_ccopy, script_cmd_ecopy, script_cmd_unpack;
script_handler script_cmd_del, script_cmd_mkdir, script_cmd_rmdir, script_cmd_chdir,
    script_cmd_killdir;

// These have no word in the table. script_exit ends the program with the number that follows.
script_handler script_cmd_tcrypt, script_cmd_tdecrypt, script_exit;

struct script_command {
    std::string_view word;
    script_handler* run;
};

// The first also takes empty lines, and the last all lines that no other does.
inline constexpr script_command script_command_table[] = {
    {"REM", script_cmd_rem},       {"CLS", script_cmd_cls},         {"DEL", script_cmd_del},
    {"COPY", script_cmd_copy},     {"ECHO", script_cmd_echo},       {"CCOPY", script_cmd_ccopy},
    {"MKDIR", script_cmd_mkdir},   {"RMDIR", script_cmd_rmdir},     {"CHDIR", script_cmd_chdir},
    {"UNPACK", script_cmd_unpack}, {"KILLDIR", script_cmd_killdir}, {"ECOPY", script_cmd_ecopy},
    {"", script_cmd_shell},
};

// Takes the first word and returns its index in the table.
int script_find_command(std::string_view& cursor);

}  // namespace qv::common
