#include "platform/console.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "base/text.h"
#include "platform/code_page.h"
#include "platform/console_events.h"
#include "platform/output.h"
#include "platform/process.h"
#include "platform/screen_view.h"

namespace qv::platform {
namespace {

// How long the rest of a key's bytes may take, in milliseconds. A lone Esc waits that long.
constexpr int rest_of_key_wait = 25;
constexpr std::uint8_t ctrl_c = 3;
constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

struct console_state {
    // The thread that deals with console events releases the console too.
    std::mutex mutex;
    screen_buffer buffer;
    std::unique_ptr<screen_view> view;  // while the console is taken
    bool draws_on_terminal = false;
    std::optional<termios> terminal_modes;  // to go back to
    bool ending = false;
    struct sigaction earlier_actions[NSIG];

    std::string undecoded;
    std::optional<key_press> next_key;
    bool after_carriage_return = false;
    bool input_ended = false;
};

console_state& state() {
    static auto& all = *new console_state;
    return all;
}

void emit(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t done = TEMP_FAILURE_RETRY(::write(STDOUT_FILENO, bytes.data(), bytes.size()));
        if (done <= 0)
            return;
        bytes.remove_prefix(done);
    }
}

screen_size window_size() {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0)
        return {};
    return {size.ws_col, size.ws_row};
}

void show(bool waiting) {
    if (state().view)
        emit(state().view->update(state().buffer, waiting));
}

// Standard output. While the console is released it goes out directly, but still as UTF-8.
void print(std::string_view text) {
    if (text.find('\a') != text.npos)
        sound_bell();
    const std::scoped_lock lock(state().mutex);
    for (const std::string_view piece : split(text, "\a")) {
        if (state().view) {
            state().buffer.print(piece);
            continue;
        }
        std::string converted;
        for (const char c : piece) {
            if (white_space.find(c) != white_space.npos)
                converted += c;
            else
                append_as_utf8(converted, c);
        }
        emit(converted);
    }
    show(false);
}

bool restore_modes() {
    const std::optional<termios> modes = std::exchange(state().terminal_modes, std::nullopt);
    return !modes || ::tcsetattr(STDIN_FILENO, TCSANOW, &*modes) == 0;
}

void read_keys_singly() {
    termios modes;
    if (::tcgetattr(STDIN_FILENO, &modes) != 0)
        return;
    state().terminal_modes = modes;
    modes.c_lflag &= ~tcflag_t(ICANON | ECHO | IEXTEN);
    modes.c_iflag &= ~tcflag_t(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    modes.c_cc[VSUSP] = _POSIX_VDISABLE;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &modes);
}

void restore_after_crash(int number) {
    restore_modes();
    if (state().draws_on_terminal)
        emit(terminal_view::reset);
    ::sigaction(number, &state().earlier_actions[number], nullptr);
    ::raise(number);
}

void release_at_every_end() {
    at_process_end([] {
        {
            const std::scoped_lock lock(state().mutex);
            state().ending = true;
        }
        release_console();
    });
    // Only a process that has a handler gets to run its end actions after a console event.
    add_console_event_handler([](console_event) { return false; });
    struct sigaction action {};
    action.sa_handler = restore_after_crash;
    if (::isatty(STDIN_FILENO) || ::isatty(STDOUT_FILENO))
        for (const int number : crash_signals)
            ::sigaction(number, &action, &state().earlier_actions[number]);
}

// One byte at a time, so that a program that is lent the console gets what is meant for it.
bool receive_byte(int timeout) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (state().input_ended || TEMP_FAILURE_RETRY(::poll(&input, 1, timeout)) == 0)
        return false;
    char byte = 0;
    state().input_ended = TEMP_FAILURE_RETRY(::read(STDIN_FILENO, &byte, 1)) != 1;
    const bool ends_crlf =
        std::exchange(state().after_carriage_return, byte == '\r') && byte == '\n';
    if (!state().input_ended && !ends_crlf)
        state().undecoded += byte;
    return !state().input_ended;
}

// A terminal turns Ctrl+C into the event by itself.
void interrupt() {
    constexpr int time_for_handlers = 1000;
    ::raise(SIGINT);
    ::poll(nullptr, 0, time_for_handlers);
}

void receive_key(int timeout) {
    console_state& console = state();
    const bool from_terminal = ::isatty(STDIN_FILENO);
    while (!console.next_key) {
        decoded_key decoded = decode_key(console.undecoded, from_terminal);
        if (decoded.length == 0) {
            if (receive_byte(console.undecoded.empty() ? timeout : rest_of_key_wait))
                continue;
            if (console.undecoded.empty())
                return;
            decoded = decode_abandoned_key(console.undecoded);
        }
        console.undecoded.erase(0, decoded.length);
        if (decoded.key && decoded.key->character == ctrl_c)
            interrupt();
        else
            console.next_key = decoded.key;
    }
}

}  // namespace

void take_console() {
    static std::once_flag first_time;
    std::call_once(first_time, release_at_every_end);
    redirect_output(print);

    console_state& console = state();
    const std::scoped_lock lock(console.mutex);
    if (console.view || console.ending)
        return;
    read_keys_singly();
    const int row = console.buffer.cursor().row;
    console.draws_on_terminal =
        ::isatty(STDOUT_FILENO) && text_or_empty(std::getenv("TERM")) != "dumb";
    if (console.draws_on_terminal)
        console.view = std::make_unique<terminal_view>(row, window_size);
    else
        console.view = std::make_unique<plain_view>(row);
}

bool release_console() {
    const std::scoped_lock lock(state().mutex);
    if (const auto view = std::move(state().view))
        emit(view->leave(state().buffer));
    return restore_modes();
}

void change_screen(function_ref<void(screen_buffer&)> change) {
    const std::scoped_lock lock(state().mutex);
    change(state().buffer);
    show(false);
}

void read_screen(function_ref<void(const screen_buffer&)> read) {
    const std::scoped_lock lock(state().mutex);
    read(state().buffer);
}

void sound_bell() {
    if (state().draws_on_terminal)
        emit("\a");
}

key_press read_key() {
    {
        const std::scoped_lock lock(state().mutex);
        show(true);
    }
    receive_key(-1);
    if (!state().next_key) {
        release_console();
        emit("The input has ended, and an answer is still needed.\n");
        exit_process(1);
    }
    return *std::exchange(state().next_key, std::nullopt);
}

std::optional<key_press> peek_key() {
    receive_key(0);
    return state().next_key;
}

void discard_keys() {
    if (::tcflush(STDIN_FILENO, TCIFLUSH) != 0)
        return;
    state().undecoded.clear();
    state().next_key.reset();
}

}  // namespace qv::platform
