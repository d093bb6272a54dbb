/*
 * Runs one command line in three steps. The line is first parsed into a command, which opens the
 * redirected files and separates the name from the rest. The name is then looked up among the
 * built-in commands, and anything else is started as a program. Both kinds return an os_rc, and a
 * failure is turned into a printed sentence in one place at the end. The files inside the command
 * stay open until then, so they outlive the program that inherits them.
 */
#include "platform/interpreter.h"

#include <algorithm>
#include <unistd.h>

#include "base/function_ref.h"
#include "base/status.h"
#include "base/text.h"
#include "platform/directory.h"
#include "platform/environment.h"
#include "platform/messages.h"
#include "platform/output.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/text_file.h"

namespace qv::platform {
namespace {

using words = std::vector<std::string>;

constexpr std::string_view blanks = " \t";

struct command {
    std::string name;
    std::string rest;  // as it was written, without the redirections
    // Closed unless the line redirects them; is_open() is how the commands tell a file from
    // standard output.
    file input, output;

    // The words of the rest, without switches such as /b, none of which means anything here.
    words operands() const {
        words all = split_command_line(rest);
        // Only two-character words count as switches: "/b" is dropped, but "/tmp" stays an
        // operand.
        std::erase_if(all,
                      [](const std::string& word) { return word.size() == 2 && word[0] == '/'; });
        return all;
    }

    // For text made here: a file gets CR LF line ends, standard output gets the text as it is.
    // put() passes bytes on unchanged in both cases.
    os_rc say(std::string_view text) { return put(output.is_open() ? with_crlf(text) : text); }

    os_rc put(std::string_view bytes) {
        if (output.is_open())
            return output.write(text_bytes(bytes));
        write_output(bytes);
        return OS_OK;
    }
};

// Takes the text before the first of the characters that is not between quotes.
std::string_view take_until(std::string_view& line, std::string_view characters) {
    // The character that stops the scan stays in the line, and quotes stay in the taken text. A
    // quote that is never closed takes everything to the end.
    std::size_t end = 0;
    for (bool quoted = false; end < line.size(); ++end) {
        if (!quoted && characters.find(line[end]) != characters.npos)
            break;
        quoted ^= line[end] == '"';
    }
    const std::string_view taken = line.substr(0, end);
    line.remove_prefix(end);
    return taken;
}

// Quotes may stand anywhere in the word: "my file".txt becomes my file.txt, because its blank is
// quoted and the quotes are erased afterwards.
std::string take_word(std::string_view& line) {
    line = trim_left(line, blanks);
    std::string word(take_until(line, " \t<>"));
    std::erase(word, '"');
    return word;
}

// The line must begin with < or >. The position becomes the end of the file, and lseek's -1 for
// something that cannot seek, such as a pipe, becomes 0.
os_rc take_redirection(std::string_view& line, command& parsed) {
    const bool reads = line.starts_with('<'), appends = line.starts_with(">>");
    line.remove_prefix(appends ? 2 : 1);
    const std::string path = take_word(line);
    if (reads)
        return parsed.input.open(path, {});

    QV_TRY(parsed.output.open(path, {.access = rights::write,
                                     .create = appends ? creation::if_missing : creation::always}));
    // A program writes at the host's offset and a built-in command at ours.
    parsed.output.seek(std::max<off_t>(::lseek(parsed.output.host_descriptor(), 0, SEEK_END), 0));
    return OS_OK;
}

// Redirections may stand anywhere: "echo hi >out.txt there" leaves "echo hi " and " there" in the
// text. They are opened before the name is set, so a file that cannot be opened stops the command,
// and the error is then printed without a name.
os_rc parse(std::string_view line, command& parsed) {
    std::string text(take_until(line, "<>"));
    while (!line.empty()) {
        QV_TRY(take_redirection(line, parsed));
        text += take_until(line, "<>");
    }
    std::string_view rest = trim_left(text, " \t@");
    parsed.name = take_word(rest);
    parsed.rest = rest;
    return OS_OK;
}

// Stops at the first failure; what was done for earlier operands stays done. A line without
// operands is an error.
os_rc for_each_operand(const command& line, function_ref<os_rc(const std::string&)> act) {
    const words operands = line.operands();
    for (const std::string& operand : operands)
        QV_TRY(act(operand));
    return operands.empty() ? OS_ERR_INVALID_PARAMETER : OS_OK;
}

// Adds the files that a pattern or a directory names; a name that is neither is added as it is.
os_rc add_files(std::string pattern, words& paths) {
    if (is_directory(pattern))
        pattern = join_path(pattern, "*");
    if (!has_wildcards(pattern)) {
        paths.push_back(pattern);
        return OS_OK;
    }
    std::vector<entry> found;
    QV_TRY(find_entries(pattern, found));
    std::erase_if(found, [](const entry& match) { return match.is_directory; });
    for (const entry& match : found)
        paths.push_back(std::string(directory_part(pattern)) + match.name);
    return found.empty() ? OS_ERR_FILE_NOT_FOUND : OS_OK;
}

os_rc for_each_file(const command& line, function_ref<os_rc(const std::string&)> act) {
    return for_each_operand(line, [&](const std::string& operand) -> os_rc {
        // The list for an operand is complete before the first action, so deleting files does not
        // disturb the search that found them.
        words paths;
        QV_TRY(add_files(operand, paths));
        for (const std::string& path : paths)
            QV_TRY(act(path));
        return OS_OK;
    });
}

// An error in any source returns before commit().
os_rc concatenate(const words& sources, const std::string& target) {
    replacement joined;
    QV_TRY(joined.begin(target));
    for (const std::string& path : sources) {
        file source;
        QV_TRY(source.open(path, {}));
        QV_TRY(copy_rest(source, joined.content()));
    }
    return joined.commit(durability::cached);
}

os_rc copy_command(command& line) {
    words parts;
    // Splits at each + outside quotes. " a+b c" gives " a" and "b c": take_until leaves the + in
    // front, and the loop's step removes it.
    for (std::string_view rest = line.rest;; rest.remove_prefix(1)) {
        parts.emplace_back(take_until(rest, "+"));
        if (rest.empty())
            break;
    }
    words sources;
    std::string target;
    for (const std::string& part : parts) {
        const words operands = command{.rest = part}.operands();
        // Only the last part may hold a second operand, the target. An empty part, as in "a+", is
        // refused.
        if (operands.empty() || operands.size() > (&part == &parts.back() ? 2U : 1U))
            return OS_ERR_INVALID_PARAMETER;
        QV_TRY(add_files(operands.front(), sources));
        target = operands.size() == 2 ? operands.back() : "";
    }

    const bool into_directory = target.empty() || is_directory(target);
    const auto target_for = [&](const std::string& source) {
        return into_directory ? join_path(target, name_part(source)) : target;
    };
    // Several sources with one target that is not a directory are joined even without a +, as in
    // "copy *.txt all.txt". Without a target, "copy a+b" writes the joined text to a's name in the
    // current directory or, if a has no directory part, over a itself.
    if (parts.size() > 1 || (sources.size() > 1 && !into_directory)) {
        QV_TRY(
            concatenate(sources, target.empty() ? sources.front() : target_for(sources.front())));
        return line.say("Files copied: 1\n");
    }
    for (const std::string& source : sources)
        QV_TRY(copy_file(source, target_for(source)));
    return line.say(format("Files copied: %zu\n", sources.size()));
}

os_rc echo_command(command& line) {
    // Drops just the one blank that ended the name, so further blanks are printed. A bare "echo"
    // prints an empty line.
    return line.say(line.rest.substr(line.rest.empty() ? 0 : 1) + '\n');
}

os_rc del_command(command& line) {
    return for_each_file(line, [](const std::string& path) { return delete_file(path); });
}

// The new name must be bare, since it gets the old one's directory: "ren d\a.txt b.txt" moves to
// d\b.txt.
os_rc ren_command(command& line) {
    const words names = line.operands();
    if (names.size() != 2 || !directory_part(names[1]).empty())
        return OS_ERR_INVALID_PARAMETER;
    return move_file(names[0], std::string(directory_part(names[0])) + names[1]);
}

os_rc md_command(command& line) {
    return for_each_operand(line, [](const std::string& path) { return create_directory(path); });
}

os_rc rd_command(command& line) {
    return for_each_operand(line, [](const std::string& path) { return remove_directory(path); });
}

os_rc type_command(command& line) {
    return for_each_file(line, [&](const std::string& path) -> os_rc {
        std::string content;
        QV_TRY(read_whole_file(path, content));
        // Into a file the bytes go unchanged, so put() and not say(), which would convert the line
        // ends.
        return line.put(line.output.is_open() ? content : without_crlf(content));
    });
}

constexpr struct {
    std::string_view name;
    os_rc (*run)(command&);
} built_in_commands[] = {
    {"copy", copy_command}, {"echo", echo_command}, {"del", del_command},   {"ren", ren_command},
    {"md", md_command},     {"rd", rd_command},     {"type", type_command},
};

// A name without .exe gets it appended, whatever other ending it has. The name is tried as written
// first, and only one without a directory is sought on PATH; if that fails too, it is kept and
// start_process() reports the error.
os_rc run_program(const command& line, std::uint32_t& exit_code) {
    launch what{line.name, split_command_line(line.rest)};
    if (!to_lower(what.program).ends_with(".exe"))
        what.program += ".exe";
    if (!exists(what.program) && directory_part(what.program).empty())
        what.program = find_on_path(what.program).value_or(what.program);
    if (line.input.is_open())
        what.descriptors.push_back({line.input.host_descriptor(), STDIN_FILENO});
    if (line.output.is_open())
        what.descriptors.push_back({line.output.host_descriptor(), STDOUT_FILENO});

    process_id id = 0;
    QV_TRY(start_process(what, id));
    return wait_for_process(id, exit_code);
}

os_rc run(command& line, std::uint32_t& exit_code) {
    // A line with only redirections, such as ">empty.txt", succeeds once parse() has opened the
    // file.
    if (line.name.empty())
        return OS_OK;
    // Built-in commands come first, so a program called copy.exe needs its ending typed. They
    // leave exit_code at 0.
    for (const auto& built_in : built_in_commands)
        if (equals_ignoring_case(line.name, built_in.name))
            return built_in.run(line);
    return run_program(line, exit_code);
}

}  // namespace

int run_command_line(std::string_view line) {
    command parsed;
    std::uint32_t exit_code = 0;
    os_rc rc = parse(line, parsed);
    if (rc == OS_OK)
        rc = run(parsed, exit_code);
    if (rc == OS_OK)
        return int(exit_code);
    // Told on standard output even when the command's output is redirected. A program's own
    // non-zero status is returned above without a message.
    write_output((parsed.name.empty() ? "" : parsed.name + ": ") + std::string(error_message(rc)) +
                 '\n');
    return 1;
}

}  // namespace qv::platform
