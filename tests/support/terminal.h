// A real terminal: a shell in a tmux server of the test's own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/machine.h"

namespace qv::test {

struct terminal_options {
    const machine* on = nullptr;     // null: this process's machine
    std::string directory = "C:\\";  // where the shell starts
    int columns = 80, rows = 25;
};

class terminal {
public:
    explicit terminal(const terminal_options& options = {});
    terminal(const terminal&) = delete;
    terminal& operator=(const terminal&) = delete;
    ~terminal();

    // Has the shell start a program, on an empty screen with an empty history.
    void run(const std::filesystem::path& program, std::string_view arguments = {});

    // Waits for that program's end and returns its exit code, 128 + N after signal N. Throws unless
    // the terminal is then as the program found it.
    int wait_for_exit();

    // Text as it stands, in UTF-8, and keys by tmux's names: Enter, Escape, Left, Home, End, IC,
    // DC, BSpace, C-h (Ctrl+Backspace), C-c, F1, M-a.
    void type(std::string_view text);
    void press(const std::vector<std::string>& keys);

    // Waits until the window shows the text; throws, with what it does show, if it never does.
    void wait_for(std::string_view text);

    // Rows end with "\n" and have no trailing blanks: those of the window, and all since run().
    std::string window() const;
    std::string history() const;

    // A tmux format such as "#{cursor_x},#{cursor_y}".
    std::string ask(std::string_view format) const;

private:
    std::string tmux(std::vector<std::string> arguments) const;
    std::string report(std::string_view name) const;

    std::filesystem::path folder_;
};

}  // namespace qv::test
