// Starting, watching and ending processes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <quillmarsh/os_error.h>

namespace qv::platform {

using process_id = std::uint32_t;

enum class priority { high, normal, idle };

// A host descriptor of the parent that the child gets under another number.
struct inherited_descriptor {
    int in_parent;
    int in_child;
};

struct launch {
    std::string program;  // a path on the machine; it is not searched for
    std::vector<std::string> arguments;

    // The child has neither the console nor any standard input or output.
    bool detached = false;

    // The child leads a process group of its own, so it ignores Ctrl+C until it asks for it.
    bool own_group = false;

    // A wish: one that the host refuses is no failure.
    priority urgency = priority::normal;

    // "NAME=value" texts in place of the parent's. The child stays on the parent's machine.
    std::optional<std::vector<std::string>> environment;

    // Beyond these the child gets only standard input, output and error.
    std::vector<inherited_descriptor> descriptors;
};

// The words of a command line: blanks part them, except between double quotes.
std::vector<std::string> split_command_line(std::string_view line);

// Starts a program in the current directory.
os_rc start_process(const launch& what, process_id& id);

// Waits for the end. A process that the host's signal N ended has the exit code 128 + N; that of a
// process that is not our child is 0 when its parent collects it first.
os_rc wait_for_process(process_id id, std::uint32_t& exit_code);

// 0 while the process lives, then OS_ERR_INVALID_PARAMETER.
os_rc check_process(process_id id);

// Ends the process, and waits until it has let go of all it held. Its exit code here is 0.
os_rc kill_process(process_id id);

process_id this_process();
process_id parent_process();

// The running program's file on the host.
std::string program_host_path();

// Has `action` run once when the process ends, by exit(), exit_process() or a console event.
void at_process_end(void (*action)());
void run_process_end_actions();

// Ends the process with only those actions as clean-up.
[[noreturn]] void exit_process(std::uint32_t code);

}  // namespace qv::platform
