#include "support/terminal.h"

#include "base/text.h"
#include "support/process.h"

namespace qv::test {
namespace fs = std::filesystem;
namespace {

// Runs each command that arrives in the folder, and reports there. Unlike a shell with a line
// editor, it never mends the terminal's modes itself.
constexpr std::string_view shell_script = R"sh(
trap : INT QUIT
ulimit -c 0
exec 3<>"$1/commands"
stty -g >"$1/modes"
while read -r -u 3 command; do
    eval "$command" 3<&-
    echo "$? $(stty -g)" >"$1/ended"
done
)sh";

}  // namespace

terminal::terminal(const terminal_options& options) {
    static int count = 0;
    folder_ = scratch_folder() / format("t%d", count++);
    const machine& on = options.on ? *options.on : this_machine();
    write_host_file(folder_ / "shell", shell_script);
    process({}, "mkfifo", {folder_ / "commands"}).wait();
    tmux({"new-session", "-d", "-x", std::to_string(options.columns), "-y",
          std::to_string(options.rows), "-c", on.host(options.directory), "-e",
          "QV_MACHINE=" + on.folder().string(), "bash", folder_ / "shell", folder_});
    report("modes");
}

terminal::~terminal() {
    process({}, "tmux", {"-S", folder_ / "socket", "kill-server"}).wait();
}

void terminal::run(const fs::path& program, std::string_view arguments) {
    fs::remove(folder_ / "ended");
    tmux({"send-keys", "-R"});
    tmux({"clear-history"});
    write_host_file(folder_ / "commands",
                    "'" + program.string() + "' " + std::string(arguments) + '\n');
}

int terminal::wait_for_exit() {
    const std::string ended = report("ended");
    if (!ended.ends_with(' ' + report("modes")) ||
        !eventually([&] { return ask("#{cursor_flag}") == "1"; }))
        throw std::runtime_error("the terminal was not restored");
    // The program's last output may still be on its way to the screen; a title set now follows it.
    const std::string mark =
        std::to_string(fs::file_time_type::clock::now().time_since_epoch().count());
    write_host_file(folder_ / "commands", "printf '\\033]2;" + mark + "\\007'; continue\n");
    eventually([&] { return ask("#{pane_title}") == mark; });
    return std::stoi(ended);
}

void terminal::type(std::string_view text) {
    std::vector<std::string> arguments{"send-keys", "-H"};
    for (const std::uint8_t byte : text)
        arguments.push_back(format("%02x", byte));
    tmux(arguments);
}

void terminal::press(const std::vector<std::string>& keys) {
    std::vector<std::string> arguments = keys;
    arguments.insert(arguments.begin(), "send-keys");
    tmux(arguments);
}

void terminal::wait_for(std::string_view text) {
    if (!eventually([&] { return window().find(text) != std::string::npos; }))
        throw std::runtime_error("the window never showed \"" + std::string(text) + "\":\n" +
                                 window());
}

std::string terminal::window() const {
    return tmux({"capture-pane", "-p"});
}

std::string terminal::history() const {
    return tmux({"capture-pane", "-p", "-S", "-"});
}

std::string terminal::ask(std::string_view format) const {
    return std::string(trim(tmux({"display-message", "-p", std::string(format)})));
}

std::string terminal::tmux(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"-u", "-f", "/dev/null", "-S", folder_ / "socket"});
    process client({.environment = {"LC_ALL=C.UTF-8"}}, "tmux", arguments);
    const std::string output = client.finish();
    if (client.wait() != 0)
        throw std::runtime_error("tmux: " + output);
    return output;
}

// The line that the shell has written, or is about to write, to a file.
std::string terminal::report(std::string_view name) const {
    const fs::path path = folder_ / name;
    if (!eventually([&] { return fs::exists(path) && read_host_file(path).ends_with('\n'); }))
        throw std::runtime_error("the shell is still busy:\n" + window());
    return read_host_file(path);
}

}  // namespace qv::test
