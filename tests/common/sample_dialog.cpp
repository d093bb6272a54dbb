// Uses the console as its arguments say, one step for each.
#include <cstdlib>

#include "base/text.h"
#include "common/console/line_editor.h"
#include "common/console/messages.h"
#include "common/console/screen.h"
#include "common/script/commands.h"

using namespace qv;
using namespace qv::common;

int main(int argc, char** argv) {
    scr_init();
    for (const std::string_view step : std::span(argv + 1, argc - 1)) {
        if (step == "ask" || step == "password") {
            std::string text = step == "ask" ? "default" : "";
            const int result = scr_input_field(
                step, text, 10, step == "ask" ? field_echo::plain : field_echo::masked);
            msg_print(format("result %d, %zu characters\n", result, text.size()));
        } else if (step == "lines") {
            for (int line = 1; line <= 60; ++line)
                msg_print(format("line %d\n", line));
        } else if (step == "title") {
            msg_title = "Title";
            scr_clear();
        } else if (step == "crash") {
            scr_cursor_shape(cursor_hidden);
            std::abort();
        } else {
            script_cmd_shell(step, {});
        }
    }
    return 0;
}
