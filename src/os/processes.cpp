#include <quillmarsh/os.h>

#include "base/status.h"
#include "base/text.h"
#include "os/program_calls.h"
#include "os/text_list.h"
#include "platform/machine.h"
#include "platform/process.h"

using namespace qv;
using platform::priority;

namespace {

struct process_values {
    uint32_t kept_exit_code;
    char computer_name_override[OS_COMPUTER_NAME_SIZE];
} values;

}  // namespace

os_rc OS_exec_process(const char* program, const char* arguments, os_pid* pid, os_exec_mode mode,
                      int urgency, const char* environment) {
    const std::string line = arguments ? format("%s %s", program, arguments) : program;
    if (line.size() > OS_MAX_COMMAND_LINE)
        return OS_ERR_PATH_TOO_LONG;

    platform::launch what{.program = program,
                          .arguments = platform::split_command_line(text_or_empty(arguments)),
                          // A server has no second screen to open a new console on.
                          .detached = mode == OS_EXEC_DETACHED || mode == OS_EXEC_BACKGROUND ||
                                      mode == OS_EXEC_NEW_CONSOLE,
                          .own_group = true,
                          .urgency = urgency == OS_PRIORITY_HIGH     ? priority::high
                                     : urgency == OS_PRIORITY_NORMAL ? priority::normal
                                                                     : priority::idle};
    if (environment)
        what.environment = os::texts_in(environment);

    os_pid started;
    QV_TRY(platform::start_process(what, started));
    if (mode == OS_EXEC_WAIT)
        QV_TRY(OS_wait_process_termination(started));
    if (pid)
        *pid = started;
    return OS_OK;
}

uint32_t OS_get_exit_status() {
    return values.kept_exit_code;
}

os_rc OS_wait_process_termination(os_pid pid) {
    return platform::wait_for_process(pid, values.kept_exit_code);
}

os_rc OS_check_process(os_pid pid) {
    return pid == 0 ? OS_FAILED : platform::check_process(pid);
}

os_rc OS_kill_process(os_pid pid) {
    if (pid == 0)
        return OS_FAILED;
    platform::kill_process(pid);
    return OS_OK;
}

os_pid OS_get_my_pid() {
    return platform::this_process();
}

void OS_exit(uint32_t code) {
    platform::exit_process(code);
}

os_rc OS_get_my_computer_name(char* name) {
    std::string known(field_text(values.computer_name_override));
    if (known.empty())
        known = platform::computer_name();
    if (known.empty() || known.size() >= OS_COMPUTER_NAME_SIZE)
        return OS_ERR_INVALID_NAME;
    set_field({name, OS_COMPUTER_NAME_SIZE}, known);
    return OS_OK;
}

os_rc OS_set_my_computer_name(const char* name) {
    if (std::string_view(name).size() >= OS_COMPUTER_NAME_SIZE)
        return OS_ERR_INVALID_NAME;
    set_field(values.computer_name_override, name);
    return OS_OK;
}

int OS_network_functioning() {
    char name[OS_COMPUTER_NAME_SIZE];
    return OS_get_my_computer_name(name) == OS_OK;
}
