// Second processes: a function of the test in a process of its own, or a real program.
#pragma once

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "support/faults.h"
#include "support/machine.h"

namespace qv::test {

// The exit code of a process that SIGKILL ended.
inline constexpr int killed = 128 + 9;

struct process_options {
    const machine* on = nullptr;           // null: this process's machine
    std::string directory;                 // a full path on it; empty: C:\ .
    std::vector<std::string> environment;  // more "NAME=value" texts
    std::optional<fault> with_fault;
    std::filesystem::path fault_tally;  // empty: the fault strikes in the program alone
};

// Killed, if it still runs, when this object goes.
class process {
public:
    // Runs `body(arguments...)` in a new process that shares no state with this one. The body is a
    // lambda without captures; the arguments are strings or plain values. The exit code is 1 when
    // an EXPECT or ASSERT in it failed, and otherwise what it returns, or 0.
    template <typename Body, typename... Arguments>
    requires std::is_empty_v<Body>
    explicit process(Body body, const Arguments&... arguments) : process({}, body, arguments...) {}

    template <typename Body, typename... Arguments>
    requires std::is_empty_v<Body> process(const process_options& options, Body,
                                           const Arguments&... arguments) {
        start_body(options, &call<Body, passed<Arguments>...>,
                   {pack(passed<Arguments>(arguments))...});
    }

    // Runs a host program. What send() sends is its standard input, and receive() reads its
    // standard output and error.
    process(const process_options& options, const std::filesystem::path& program,
            const std::vector<std::string>& arguments = {});

    process(process&& other) noexcept;
    process& operator=(process&&) = delete;
    ~process();

    std::uint32_t pid() const { return pid_; }

    // Lines to and from the process; a body uses tell_parent and hear_parent. receive() waits for
    // a line, and gives what is left, at last "", once the process has ended.
    void send(std::string_view line);
    std::string receive();

    // Bytes as they are: the first sends them, the second reads up to and with `text` or to the
    // end.
    void type(std::string_view keys);
    std::string receive_through(std::string_view text);

    // Ends the input, and then also reads all the output.
    void end_input();
    std::string finish();

    // The exit code, or 128 + the signal that ended it.
    int wait();

    // SIGKILL; returns when the process is gone.
    void kill();

    // For main(): runs the body and exits when this process was started to run one.
    static void run_body_if_asked(int argc, char** argv, bool (*has_failed)());

private:
    using words = std::vector<std::string>;
    using entry_point = int (*)(const words&);

    template <typename T>
    using passed = std::conditional_t<std::is_convertible_v<T, std::string_view>, std::string, T>;

    template <typename T>
    static std::string pack(const T& value) {
        if constexpr (std::is_same_v<T, std::string>) {
            return value;
        } else {
            static_assert(std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>);
            return {reinterpret_cast<const char*>(&value), sizeof value};
        }
    }

    template <typename T>
    static T unpack(const std::string& packed) {
        if constexpr (std::is_same_v<T, std::string>) {
            return packed;
        } else {
            T value;
            std::memcpy(&value, packed.data(), sizeof value);
            return value;
        }
    }

    template <typename Body, typename... Arguments>
    static int call(const words& packed) {
        [[maybe_unused]] auto next = packed.begin();
        std::tuple<Arguments...> arguments{unpack<Arguments>(*next++)...};
        if constexpr (std::is_void_v<std::invoke_result_t<Body, Arguments&...>>)
            return std::apply(Body{}, arguments), 0;
        else
            return std::apply(Body{}, arguments);
    }

    void start_body(const process_options& options, entry_point entry, const words& packed);
    void start(const process_options& options, words command, bool runs_body);

    int pid_ = 0;
    int channel_ = -1;
    std::string unread_;
    std::optional<int> exit_code_;
};

// In a body: a line to the parent's receive(), and the next from its send() ("" once it is gone).
void tell_parent(std::string_view line);
std::string hear_parent();

// Polls until the condition holds; false when two minutes did not bring it.
bool eventually(const std::function<bool()>& condition);

}  // namespace qv::test
