#include "common/script/commands.h"

#include "base/text.h"
#include "common/console/messages.h"
#include "common/console/screen.h"
#include "common/script/script.h"
#include "common/script/tokens.h"
#include "platform/interpreter.h"

namespace qv::common {

int script_find_command(std::string_view& cursor) {
    const std::optional<std::string> word = script_next_token(token_mode::command, cursor);
    const int last = int(std::size(script_command_table)) - 1;
    int index = 0;
    while (word && index < last && !equals_ignoring_case(*word, script_command_table[index].word))
        ++index;
    return index;
}

int script_cmd_rem(std::string_view, std::string_view) {
    return 0;
}

int script_cmd_cls(std::string_view, std::string_view) {
    scr_clear();
    return 0;
}

int script_cmd_echo(std::string_view, std::string_view cursor) {
    for (const std::string& word : script_tokens(token_mode::quoted, cursor))
        msg_print(word);
    msg_print("\n");
    return 0;
}

int script_cmd_shell(std::string_view line, std::string_view) {
    scr_restore();
    const int status = platform::run_command_line(line);
    scr_init();
    if (status == 0)
        return 0;
    return msg_error_answer(format("command %s failed.", std::string(line).c_str()), script_failed);
}

int script_exit(std::string_view, std::string_view cursor) {
    const std::string word = script_next_token(token_mode::quoted, cursor).value_or("");
    script_unwind_exit(leading_number(word).value_or(0));
}

}  // namespace qv::common
