// The two ways to show a screen buffer on standard output. Each call returns the bytes to write.
#pragma once

#include <optional>
#include <string>

#include "platform/screen_buffer.h"

namespace qv::platform {

class screen_view {
public:
    virtual ~screen_view() = default;

    // Shows what has changed; `waiting` says that the program is about to wait for a key.
    virtual std::string update(screen_buffer& buffer, bool waiting) = 0;

    // Leaves the output at the start of a fresh line, below all that was shown, and moves the
    // buffer's cursor there.
    virtual std::string leave(screen_buffer& buffer) = 0;
};

// On an ANSI terminal. The buffer's cursor row begins on the line where the terminal's cursor is,
// and all moves are relative, so earlier output stays and rows that scroll away reach the history.
class terminal_view final : public screen_view {
public:
    terminal_view(int first_row, screen_size (*window_size)());

    std::string update(screen_buffer& buffer, bool waiting) override;
    std::string leave(screen_buffer& buffer) override;

    // Undoes all that an update may have set.
    static constexpr std::string_view reset = "\x1b[0m\x1b[0 q\x1b[?25h";

private:
    void start_over(screen_buffer& buffer);
    void move_to_row(int row);
    void draw_row(const screen_buffer::row& row);

    screen_size (*window_size_)();
    screen_size window_;
    int top_;     // the first buffer row that is still within reach
    int row_;     // the one that the terminal's cursor is on
    int bottom_;  // the last one that was ever reached
    std::optional<cursor_shape> shape_;
    std::string output_;
};

// As lines of plain text: a row is written when the cursor leaves it or a key is awaited.
class plain_view final : public screen_view {
public:
    explicit plain_view(int first_row) : row_(first_row) {}

    std::string update(screen_buffer& buffer, bool waiting) override;
    std::string leave(screen_buffer& buffer) override;

private:
    void finish_row(screen_buffer& buffer);
    void show_other_rows(screen_buffer& buffer);

    int row_;
    std::string begun_;  // what the unfinished output line holds of that row
    std::string output_;
};

}  // namespace qv::platform
