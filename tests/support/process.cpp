#include "support/process.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include "base/text.h"

namespace qv::test {
namespace {

constexpr std::string_view body_option = "--run-body";
constexpr int parent_channel = 3;

// A body is found in the new process by its distance from this function.
std::intptr_t anchor() {
    return reinterpret_cast<std::intptr_t>(&anchor);
}

void send_all(int channel, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(channel, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0)
            return;
        bytes.remove_prefix(sent);
    }
}

// An empty `text` reads to the end.
std::string read_through(int channel, std::string& unread, std::string_view text) {
    std::size_t found;
    while ((found = text.empty() ? unread.npos : unread.find(text)) == unread.npos) {
        char buffer[4096];
        const ssize_t size = TEMP_FAILURE_RETRY(::read(channel, buffer, sizeof buffer));
        if (size <= 0)
            return std::exchange(unread, {});
        unread.append(buffer, size);
    }
    std::string taken = unread.substr(0, found + text.size());
    unread.erase(0, taken.size());
    return taken;
}

std::string read_line(int channel, std::string& unread) {
    return std::string(trim_right(read_through(channel, unread, "\n"), "\n"));
}

void arrange_environment(const process_options& options, const machine& on) {
    ::setenv("QV_MACHINE", on.folder().c_str(), true);
    ::unsetenv("QV_TEST_FAULT");
    for (const std::string& variable : options.environment)
        ::putenv(const_cast<char*>(variable.c_str()));
    if (const auto& plan = options.with_fault) {
        const std::string coded = format("%d %d %d %s", int(plan->kind), plan->at, int(plan->among),
                                         options.fault_tally.c_str());
        ::setenv("QV_TEST_FAULT", coded.c_str(), true);
        ::setenv("LD_PRELOAD", built("tests/support/libtest_faults.so").c_str(), true);
        ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0", true);
    }
}

}  // namespace

process::process(const process_options& options, const std::filesystem::path& program,
                 const std::vector<std::string>& arguments) {
    words command = arguments;
    command.insert(command.begin(), program);
    start(options, std::move(command), false);
}

process::process(process&& other) noexcept
    : pid_(std::exchange(other.pid_, 0)), channel_(std::exchange(other.channel_, -1)),
      unread_(std::move(other.unread_)), exit_code_(other.exit_code_) {}

process::~process() {
    if (pid_ == 0)
        return;
    kill();
    ::close(channel_);
}

void process::start_body(const process_options& options, entry_point entry, const words& packed) {
    const std::intptr_t distance = reinterpret_cast<std::intptr_t>(entry) - anchor();
    start(options,
          {std::filesystem::read_symlink("/proc/self/exe"), std::string(body_option),
           std::to_string(distance), std::to_string(packed.size())},
          true);
    for (const std::string& argument : packed)
        type(std::to_string(argument.size()) + '\n' + argument);
}

void process::start(const process_options& options, words command, bool runs_body) {
    const machine& on = options.on ? *options.on : this_machine();
    const auto directory = on.host(options.directory.empty() ? "C:\\" : options.directory);
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        throw std::runtime_error("cannot create a channel");
    int started[2];
    if (::pipe2(started, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot create a pipe");

    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::setsid();
        arrange_environment(options, on);
        // The pipe goes last, so the parent knows that none of its files is held open here.
        const int channel = ::fcntl(ends[1], F_DUPFD, 1000);
        const int last = ::fcntl(started[1], F_DUPFD_CLOEXEC, channel);
        ::close_range(parent_channel, channel - 1, 0);
        for (const int number : runs_body ? std::vector{parent_channel} : std::vector{0, 1, 2})
            ::dup2(channel, number);
        ::close_range(channel, last - 1, 0);

        std::vector<char*> argv;
        for (std::string& word : command)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        if (::chdir(directory.c_str()) == 0)
            ::execvp(argv[0], argv.data());
        std::perror(argv[0]);
        ::_exit(127);
    }
    ::close(ends[1]);
    ::close(started[1]);
    std::string nothing;
    read_through(started[0], nothing, "");
    ::close(started[0]);
    channel_ = ends[0];
    if (pid_ < 0) {
        pid_ = 0;
        throw std::runtime_error("cannot fork");
    }
}

void process::run_body_if_asked(int argc, char** argv, bool (*has_failed)()) {
    if (argc != 4 || argv[1] != body_option)
        return;
    ::fcntl(parent_channel, F_SETFD, FD_CLOEXEC);
    words packed(std::stoul(argv[3]));
    for (std::string& argument : packed) {
        std::string size;
        for (char c; ::read(parent_channel, &c, 1) == 1 && c != '\n';)
            size += c;
        argument.resize(std::stoul(size));
        if (!argument.empty())
            ::recv(parent_channel, argument.data(), argument.size(), MSG_WAITALL);
    }
    const int result = reinterpret_cast<entry_point>(anchor() + std::stoll(argv[2]))(packed);
    std::exit(has_failed && has_failed() ? 1 : result);
}

void process::send(std::string_view line) {
    type(std::string(line) + '\n');
}

std::string process::receive() {
    return read_line(channel_, unread_);
}

void process::type(std::string_view keys) {
    send_all(channel_, keys);
}

std::string process::receive_through(std::string_view text) {
    return read_through(channel_, unread_, text);
}

void process::end_input() {
    ::shutdown(channel_, SHUT_WR);
}

std::string process::finish() {
    end_input();
    return receive_through("");
}

int process::wait() {
    if (int status = 0; !exit_code_) {
        TEMP_FAILURE_RETRY(::waitpid(pid_, &status, 0));
        exit_code_ = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    }
    return *exit_code_;
}

void process::kill() {
    if (!exit_code_)
        ::kill(pid_, SIGKILL);
    wait();
}

void tell_parent(std::string_view line) {
    send_all(parent_channel, std::string(line) + '\n');
}

std::string hear_parent() {
    static std::string unread;
    return read_line(parent_channel, unread);
}

bool eventually(const std::function<bool()>& condition) {
    using namespace std::chrono;
    const auto end = steady_clock::now() + minutes(2);
    while (!condition()) {
        if (steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(milliseconds(5));
    }
    return true;
}

}  // namespace qv::test
