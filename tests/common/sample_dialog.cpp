// Uses the console as its arguments say, one step for each.
#include <cstdlib>

#include "base/text.h"
#include "common/console/line_editor.h"
#include "common/console/messages.h"
#include "common/console/screen.h"
#include "common/script/commands.h"
#include "common/toolkit/key_reader.h"
#include "common/toolkit/menus.h"
#include "common/toolkit/text_table.h"

using namespace qv;
using namespace qv::common;

int main(int argc, char** argv) {
    scr_init();
    // Skips the program name; the steps run in the order given and share one screen.
    for (const std::string_view step : std::span(argv + 1, argc - 1)) {
        if (step == "ask" || step == "password") {
            std::string text = step == "ask" ? "default" : "";
            const int result = scr_input_field(
                step, text, 10, step == "ask" ? field_echo::plain : field_echo::masked);
            // Prints the length and not the text, so a masked entry does not appear on the screen.
            msg_print(format("result %d, %zu characters\n", result, text.size()));
        } else if (step == "lines") {
            for (int line = 1; line <= 60; ++line)
                msg_print(format("line %d\n", line));
        } else if (step == "title") {
            msg_title = "Title";
            scr_clear();
        } else if (step == "keys") {
            // The toolkit's codes until q, with the menus of the text table on C:, if there is one.
            if (tt_load_index("C:\\texts.idx") == index_loaded)
                tt_open_text("C:\\texts.txt", true);
            for (int menu = 0; menu < 10; ++menu)
                win_menu_load(menu);
            msg_print("keys:\n");
            // The code is assigned inside the print, so the line for q still appears before the
            // loop ends.
            for (int code = 0; code != 'q';)
                msg_print(format("key %d\n", code = win_read_key()));
        } else if (step == "crash") {
            // Abort skips destructors and exit handlers, so a hidden cursor comes back only if
            // something handles the signal.
            scr_cursor_shape(cursor_hidden);
            std::abort();
        } else {
            // Any other word is taken as a command name for the shell and gets no arguments.
            script_cmd_shell(step, {});
        }
    }
    return 0;
}
