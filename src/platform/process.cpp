/*
 * Starts programs by fork and execve, and waits for, checks and kills processes, children or not.
 * start_process enters each child in a shared table under a mutex; ended_child collects those that
 * have ended and keeps their exit codes there, because the host gives a status out once. The other
 * calls consult that table first and use a pidfd for a process that still runs or is not ours. The
 * same mutex guards the actions to run when this process ends.
 */
#include "platform/process.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/status.h"
#include "base/text.h"
#include "platform/file.h"
#include "platform/machine.h"
#include "platform/path.h"

namespace qv::platform {
namespace {

struct child {
    std::optional<std::uint32_t> exit_code;
    bool killed_by_us = false;
};

struct process_state {
    std::mutex mutex;
    std::map<process_id, child> children;
    std::vector<void (*)()> end_actions;
};

process_state& state() {
    static auto& all = *new process_state;
    return all;
}

// Exit status 3 gives 3; an end by SIGKILL, signal 9, gives 137.
std::uint32_t exit_code_of(int wait_status) {
    return WIFSIGNALED(wait_status) ? 128 + WTERMSIG(wait_status) : WEXITSTATUS(wait_status);
}

// Collects the children that have ended; the exit code if `id` is such a one.
std::optional<std::uint32_t> ended_child(process_id id) {
    const std::scoped_lock lock(state().mutex);
    for (auto& [pid, known] : state().children) {
        int status;
        // A child that we killed counts as 0, but only if a signal did end it: one that had exited
        // with 3 just before keeps its 3.
        if (!known.exit_code && ::waitpid(pid_t(pid), &status, WNOHANG) > 0)
            known.exit_code = known.killed_by_us && WIFSIGNALED(status) ? 0 : exit_code_of(status);
    }
    const auto found = state().children.find(id);
    return found != state().children.end() ? found->second.exit_code : std::nullopt;
}

// The descriptor stays with this very process even if the host later gives its number to another.
descriptor open_process(process_id id) {
    return descriptor(int(::syscall(SYS_pidfd_open, pid_t(id), 0)));
}

bool has_ended(const descriptor& process, int timeout) {
    pollfd watched{process.get(), POLLIN, 0};
    return TEMP_FAILURE_RETRY(::poll(&watched, 1, timeout)) > 0;
}

// The host shows another's child's wait status, last in its record, until the parent collects it.
std::uint32_t strangers_exit_code(process_id id) {
    const descriptor record(::open(format("/proc/%u/stat", id).c_str(), O_RDONLY | O_CLOEXEC));
    char text[2048] = {};
    if (::read(record.get(), text, sizeof text - 1) <= 0)
        return 0;
    // Taken from the back, since the program's name earlier in the record may contain blanks. The
    // field is a wait status: 768 stands for exit code 3.
    return exit_code_of(leading_number(split(text, white_space).back()).value_or(0));
}

os_rc locate_program(std::string_view program, std::string& host_path) {
    host_location location;
    struct stat status;
    QV_TRY(locate(program, location));
    if (::stat(location.path.c_str(), &status) != 0)
        return last_host_error();
    // execve refuses a file without execute permission, so an .exe file gets its owner's: 0644
    // becomes 0744. A failure to set it is left for execve to report.
    if (to_lower(location.path).ends_with(".exe") && !(status.st_mode & S_IXUSR))
        ::chmod(location.path.c_str(), (status.st_mode & 07777) | S_IXUSR);
    host_path = std::move(location.path);
    return OS_OK;
}

std::vector<std::string> environment_for(const launch& what) {
    std::vector<std::string> variables;
    if (what.environment)
        variables = *what.environment;
    else
        for (char** variable = ::environ; *variable; ++variable)
            variables.emplace_back(*variable);
    std::erase_if(variables, [](const std::string& v) { return v.starts_with("QV_MACHINE="); });
    variables.push_back("QV_MACHINE=" + machine_folder());
    return variables;
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Runs in the forked child, so it allocates nothing. The child lets go of all other descriptors
// before it reports, so that the parent's closing of a file ends that file's sharing mode.
bool arrange_descriptors(std::vector<inherited_descriptor>& wanted, int& report) {
    // The copies first go above every number in the list, so that no dup2 overwrites a descriptor
    // still needed. To swap 3 and 5, above is 6; if they are free, the copies get 6 and 7 and the
    // report 8, and then 6 goes to 5 and 7 to 3.
    int above = STDERR_FILENO + 1;
    for (const inherited_descriptor& one : wanted)
        above = std::max({above, one.in_parent + 1, one.in_child + 1});
    for (inherited_descriptor& one : wanted)
        one.in_parent = ::fcntl(one.in_parent, F_DUPFD, above);
    // A successful execve closes this copy, which is how the parent learns of it. Being made last,
    // it is the highest number still needed.
    report = ::fcntl(report, F_DUPFD_CLOEXEC, above);

    ::close_range(STDERR_FILENO + 1, above - 1, 0);
    for (const inherited_descriptor& one : wanted)
        if (::dup2(one.in_parent, one.in_child) < 0)
            return false;
    ::close_range(above, report - 1, 0);
    ::close_range(report + 1, ~0U, 0);
    return true;
}

void adopt_manners(const launch& what) {
    if (what.detached)
        ::setsid();
    // A host process group of its own would cut the child off from the terminal altogether.
    if (what.own_group)
        ::signal(SIGINT, SIG_IGN);
    if (what.urgency != priority::normal)
        ::setpriority(PRIO_PROCESS, 0, what.urgency == priority::high ? -5 : 19);
    // A signal mask outlives execve, so without this the program would start with the signals
    // blocked that the calling thread had blocked.
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace

std::vector<std::string> split_command_line(std::string_view line) {
    std::vector<std::string> words;
    bool quoted = false, in_word = false;
    for (const char c : line) {
        if (!quoted && (c == ' ' || c == '\t')) {
            in_word = false;
            continue;
        }
        // The first character starts the word even if it is a quote, so "" is an empty word. The
        // line a "b c"d gives the words a and b cd.
        if (!std::exchange(in_word, true))
            words.emplace_back();
        if (c == '"')
            quoted = !quoted;
        else
            words.back() += c;
    }
    return words;
}

os_rc start_process(const launch& what, process_id& id) {
    std::string program;
    host_location directory;
    QV_TRY(locate_program(what.program, program));
    QV_TRY(locate(current_directory(), directory));

    // Built before the fork: in the child, a heap lock that another thread held would never be
    // released, so nothing may be allocated there.
    std::vector<std::string> words = what.arguments, variables = environment_for(what);
    words.insert(words.begin(), program);
    const std::vector<char*> argv = pointers_to(words), envp = pointers_to(variables);

    std::vector<inherited_descriptor> descriptors;
    const descriptor nowhere(what.detached ? ::open("/dev/null", O_RDWR | O_CLOEXEC) : -1);
    if (nowhere)
        for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            descriptors.push_back({nowhere.get(), standard});
    // The caller's come last, so they win over /dev/null for the same number.
    descriptors.insert(descriptors.end(), what.descriptors.begin(), what.descriptors.end());

    // The child reports a failure through the pipe; a successful start closes it.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return last_host_error();
    descriptor report_out(ends[0]), report_in(ends[1]);
    const pid_t pid = ::fork();
    if (pid < 0)
        return last_host_error();
    os_rc failure = OS_OK;
    if (pid == 0) {
        adopt_manners(what);
        if (arrange_descriptors(descriptors, ends[1]) && ::chdir(directory.path.c_str()) == 0)
            ::execve(program.c_str(), argv.data(), envp.data());
        failure = last_host_error();
        ::_exit(::write(ends[1], &failure, sizeof failure) < 0);
    }

    // With its own writing end still open, the parent would wait for ever in the read below.
    report_in.close();
    if (TEMP_FAILURE_RETRY(::read(report_out.get(), &failure, sizeof failure)) > 0) {
        TEMP_FAILURE_RETRY(::waitpid(pid, nullptr, 0));
        return failure;
    }
    id = pid;
    const std::scoped_lock lock(state().mutex);
    state().children[id] = {};
    return OS_OK;
}

os_rc wait_for_process(process_id id, std::uint32_t& exit_code) {
    // A child already collected has no process left to open, so the table is asked first. The
    // mutex is free during the wait, and other threads can go on starting processes.
    if (!ended_child(id)) {
        const descriptor process = open_process(id);
        if (!process || !has_ended(process, -1))
            return last_host_error();
    }
    const auto ours = ended_child(id);
    exit_code = ours ? *ours : strangers_exit_code(id);
    return OS_OK;
}

os_rc check_process(process_id id) {
    ended_child(id);
    const descriptor process = open_process(id);
    if (!process)
        return errno == ENOENT ? OS_ERR_INVALID_PARAMETER : last_host_error();
    // A process that has ended but that its parent has not collected can still be opened, so the
    // poll decides.
    return has_ended(process, 0) ? OS_ERR_INVALID_PARAMETER : OS_OK;
}

os_rc kill_process(process_id id) {
    if (id == this_process())
        exit_process(0);
    if (ended_child(id))
        return OS_ERR_INVALID_PARAMETER;
    const descriptor process = open_process(id);
    if (!process || ::syscall(SYS_pidfd_send_signal, process.get(), SIGKILL, nullptr, 0) != 0)
        return last_host_error();
    {
        const std::scoped_lock lock(state().mutex);
        if (const auto found = state().children.find(id); found != state().children.end())
            found->second.killed_by_us = true;
    }
    std::uint32_t exit_code;
    wait_for_process(id, exit_code);
    return OS_OK;
}

namespace {

// Kept, since names and locks ask for it often; a forked child finds out its own.
std::atomic<process_id> own_id{0};

}  // namespace

process_id this_process() {
    static const bool forgotten_on_fork =
        ::pthread_atfork(nullptr, nullptr, [] { own_id = 0; }) == 0;
    process_id id = own_id;
    if (id == 0 || !forgotten_on_fork)
        own_id = id = ::getpid();
    return id;
}

process_id parent_process() {
    return ::getppid();
}

std::string program_host_path() {
    return host_real_path("/proc/self/exe");
}

void at_process_end(void (*action)()) {
    [[maybe_unused]] static const int registered = std::atexit(run_process_end_actions);
    const std::scoped_lock lock(state().mutex);
    state().end_actions.push_back(action);
}

void run_process_end_actions() {
    std::vector<void (*)()> actions;
    {
        const std::scoped_lock lock(state().mutex);
        // Taken out under the lock and run without it: an action may then call back into this
        // code, and a second run finds nothing to repeat. The last one registered runs first.
        actions.swap(state().end_actions);
    }
    std::for_each(actions.rbegin(), actions.rend(), [](auto action) { action(); });
}

void exit_process(std::uint32_t code) {
    // _exit skips the atexit handlers, so the actions are run here. The host passes on the low
    // eight bits of the code: 259 reaches a waiting parent as 3.
    run_process_end_actions();
    ::_exit(int(code));
}

}  // namespace qv::platform
