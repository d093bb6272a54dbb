// What a process does to the others: starting, stopping, killing and restarting them.
#include <string>

#include "base/function_ref.h"
#include "base/status.h"
#include "base/text.h"
#include "common/process/table.h"

namespace qv::common {
namespace {

constexpr std::int32_t no_limit = -1;

// Hands over the entries after the starter's that are in use, under the lock.
os_rc for_each_started(function_ref<void(process_entry&)> visit) {
    const process_table& table = membership().table;
    if (!table.attached())
        return OS_FAILED;
    const semaphore_lock lock = table.lock();
    QV_TRY(lock.status());
    for (process_entry& entry : table.started_entries())
        if (in_use(entry))
            visit(entry);
    return OS_OK;
}

bool is_of_type(const process_entry& entry, process_type type) {
    return type == PROCESS_ANY_TYPE || entry.type == type;
}

bool state_between(const process_entry& entry, process_state first, process_state last) {
    return entry.state >= first && entry.state <= last;
}

bool has_ended(const process_entry& entry) {
    return state_between(entry, PROCESS_FAILURE, PROCESS_EXECUTION_FAILURE);
}

os_rc launch(const char* program, const char* arguments, std::int32_t exec_option, os_pid* pid) {
    return OS_exec_process(program, arguments, pid, OS_EXEC_DETACHED, exec_option, nullptr);
}

// False when the process is in no state to be stopped.
bool ask_to_stop(process_entry& entry) {
    switch (entry.state) {
    case PROCESS_STARTED:
    case PROCESS_IDLE:
        if (OS_send_shutdown_signal(entry.pid) != OS_OK)
            OS_kill_process(entry.pid);
        return true;
    case PROCESS_INITIALIZING:
    case PROCESS_ACTIVE: process_set_state(&entry, PROCESS_SHUTDOWN_PENDING, nullptr); return true;
    default: return false;
    }
}

os_rc restart(function_ref<bool(const process_entry&)> wanted) {
    os_rc first_error = OS_OK;
    QV_TRY(for_each_started([&](process_entry& entry) {
        if (!has_ended(entry) || !wanted(entry))
            return;
        const std::string program(field_text(entry.program));
        const std::string arguments(field_text(entry.arguments));
        const os_rc rc = launch(program.c_str(), arguments.c_str(), entry.exec_option, &entry.pid);
        if (rc == OS_OK)
            process_set_state(&entry, PROCESS_STARTED, "");
        else if (first_error == OS_OK)
            first_error = rc;
    }));
    return first_error;
}

}  // namespace
}  // namespace qv::common

using namespace qv::common;

os_rc process_start(const char* program, const char* arguments, int32_t exec_option,
                    process_type type, os_pid* pid) {
    *pid = 0;
    const os_rc started = launch(program, arguments, exec_option, pid);
    const process_state state = started == OS_OK ? PROCESS_STARTED : PROCESS_EXECUTION_FAILURE;
    const os_rc entered = create_new_entry(*pid, state, program, arguments, exec_option, type);
    return started != OS_OK ? started : entered;
}

os_rc process_stop(process_type type, int32_t count) {
    const bool limited = type != PROCESS_ANY_TYPE && count != no_limit;
    std::int32_t handled = 0;
    QV_TRY(for_each_started([&](process_entry& entry) {
        if (is_of_type(entry, type) && !(limited && handled >= count) && ask_to_stop(entry))
            ++handled;
    }));
    return handled > 0 ? os_rc{OS_OK} : PROCESS_NONE_FOUND;
}

void process_kill_all() {
    for_each_started([](process_entry& entry) { OS_kill_process(entry.pid); });
}

void process_kill_starter() {
    const process_table& table = membership().table;
    if (!table.attached())
        return;
    os_pid starter = 0;
    if (const semaphore_lock lock = table.lock(); lock.status() == OS_OK)
        if (const auto entries = table.entries(); !entries.empty() && in_use(entries.front()))
            starter = entries.front().pid;
    // The caller may be the starter, which must not die holding the lock.
    OS_kill_process(starter);
}

int process_any_running(int also_shutting_down) {
    const process_state last =
        also_shutting_down ? PROCESS_SHUTTING_DOWN : PROCESS_SHUTDOWN_PENDING;
    bool running = false;
    for_each_started([&](process_entry& entry) {
        if (running)
            return;
        if (entry.pid != 0 && !has_ended(entry) && is_gone(entry.pid))
            process_set_state(&entry, PROCESS_FAILURE, nullptr);
        running = state_between(entry, PROCESS_INITIALIZING, last);
    });
    return running;
}

os_rc process_restart_failed(int leave_ended) {
    return restart(
        [&](const process_entry& entry) { return !leave_ended || entry.state != PROCESS_ENDED; });
}

os_rc process_restart_type(process_type type) {
    return restart([&](const process_entry& entry) { return is_of_type(entry, type); });
}

int process_check_failed(char* type_name, int32_t length) {
    int failed = 0;
    for_each_started([&](process_entry& entry) {
        if (state_between(entry, PROCESS_STARTED, PROCESS_SHUTTING_DOWN) && is_gone(entry.pid))
            process_set_state(&entry, PROCESS_FAILURE, nullptr);
        if (entry.state == PROCESS_FAILURE && ++failed == 1)
            process_type_name(entry.type, type_name, length);
    });
    return failed;
}
