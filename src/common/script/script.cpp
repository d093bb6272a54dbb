#include "common/script/script.h"

#include <algorithm>
#include <new>

#include "base/scope_exit.h"
#include "base/status.h"
#include "base/text.h"
#include "common/console/messages.h"
#include "common/script/commands.h"
#include "platform/environment.h"
#include "platform/file.h"

namespace qv::common {
namespace {

using namespace std::string_view_literals;

constexpr std::size_t largest_script = 30000;
constexpr std::size_t line_buffer_size = 1024;
constexpr std::size_t longest_expansion = 511;
constexpr char end_of_file_mark = '\x1a';
constexpr int stack_corrupted = -9;

int load(const char* name, std::string& text) {
    const std::string cannot_open = format("script error: cannot open script %s!", name);
    const std::string too_big = format("script error: script %s too big!", name);
    platform::file script;
    std::uint64_t size = 0;
    if (script.open(name, {}) != OS_OK || script.size(size) != OS_OK)
        return msg_error_answer(cannot_open, script_failed);
    if (size > largest_script)
        return msg_error_answer(too_big, script_failed);
    try {
        text.resize(size);
    } catch (const std::bad_alloc&) {
        return msg_error_answer(too_big, script_no_memory);
    }
    if (script.read_exactly_at(0, writable_bytes_at(text.data(), size)) != OS_OK)
        return msg_error_answer(cannot_open, script_failed);
    if (script.close() != OS_OK)
        return msg_error_answer(format("script error: cannot close script %s!", name),
                                script_failed);
    return 0;
}

// Takes what follows a per cent sign and gives its value; nothing for a name without its end.
std::optional<std::string> take_reference(std::string_view& rest) {
    if (!rest.empty() && is_digit(rest.front())) {
        const script_arguments& arguments = script_current_frame().arguments;
        const std::size_t index = rest.front() - '0';
        rest.remove_prefix(1);
        return index < arguments.size() ? arguments[index] : "";
    }
    const std::size_t end = rest.find('%');
    if (end == rest.npos)
        return std::nullopt;
    const std::string_view name = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    return platform::environment_variable(name).value_or("");
}

}  // namespace

int script_run(const script_arguments& arguments) {
    if (arguments.empty())
        return 1;
    std::string text;
    QV_TRY(load(arguments.front().c_str(), text));
    script_current_frame() = {.arguments = arguments, .text = std::move(text), .valid = true};
    const scope_exit free_text([] { script_current_frame().text = std::string(); });

    for (;;) {
        std::string line;
        std::string_view cursor;
        const int command = script_read_line(line, cursor);
        if (command < 0)
            return command == script_end ? 0 : command;
        const int result = script_command_table[command].run(line, cursor);
        if (!script_frame_flag()) {
            msg_error("script error: stack corrupted!");
            script_unwind_exit(stack_corrupted);
        }
        script_current_frame().read_position = script_current_frame().next_line;
        QV_TRY(result);
    }
}

int script_read_line(std::string& line, std::string_view& cursor) {
    script_frame& frame = script_current_frame();
    const std::string_view text = frame.text;
    if (text.find_first_not_of('\0', frame.read_position) == text.npos)
        return script_end;
    frame.line_end = std::min(text.find_first_of("\n\0"sv, frame.read_position), text.size());
    frame.next_line = std::min(text.find_first_not_of('\0', frame.line_end + 1), text.size());

    line = text.substr(frame.read_position, frame.line_end - frame.read_position);
    if (line.ends_with('\r'))
        line.pop_back();
    std::replace(line.begin(), line.end(), end_of_file_mark, ' ');
    if (line.size() >= line_buffer_size || script_expand(line, line_buffer_size) != expand_done)
        return msg_error_answer("script error: invalid script line!", script_invalid_line);
    cursor = line;
    return script_find_command(cursor);
}

int script_expand(std::string& line, std::size_t size) {
    std::string expanded;
    for (std::string_view rest = line; !rest.empty();) {
        const char c = rest.front();
        rest.remove_prefix(1);
        const std::optional<std::string> value = c == '%' ? take_reference(rest) : std::string{c};
        if (!value)
            return expand_unclosed_name;
        if (expanded.size() + value->size() > longest_expansion)
            return c == '%' ? expand_value_too_long : expand_line_too_long;
        expanded += *value;
    }
    if (expanded.size() + 2 > size)
        return expand_beyond_size;
    line = std::move(expanded);
    return expand_done;
}

}  // namespace qv::common
