/*
 * Maps a machine's drive-letter paths to folders on the host, and gives a test a fresh machine in
 * a child process. fork_on_fresh_machine makes a parent folder, and its child sets up the machine
 * there and names it in QV_MACHINE, which this_machine reads. The parent process stays behind to
 * wait, end the descendants and remove the folder with its contents.
 */
#include "support/machine.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/text.h"
#include "platform/segment.h"
#include "support/faults.h"

namespace qv::test {
namespace fs = std::filesystem;
namespace {

// All of a test's folders lie beside its machine's.
fs::path home() {
    return this_machine().folder().parent_path();
}

fs::path unique_folder(const fs::path& start) {
    std::string name = start.string() + "XXXXXX";
    if (!::mkdtemp(name.data()))
        throw std::runtime_error("cannot create " + name);
    return name;
}

// Machines set up under one parent share its net folder as their network.
machine set_up(const fs::path& parent, std::string_view computer_name) {
    machine made(unique_folder(parent / "m"));
    made.make_directory("C:\\");
    made.configure("machine", "name", computer_name);
    made.configure("network", "folder", (parent / "net").string());
    return made;
}

// Orphans come to us, so in the end every descendant is our child.
void end_descendants() {
    // A killed child's own children become ours, so a later round finds them: with a child and a
    // grandchild, two rounds kill, and the third wait fails, which ends the loop.
    do {
        std::ifstream children(format("/proc/self/task/%d/children", ::getpid()));
        for (pid_t pid; children >> pid;)
            ::kill(pid, SIGKILL);
    } while (::wait(nullptr) > 0);
}

void remove_with_machines(const fs::path& parent) {
    // These folders lie outside parent and are named after the machine's folder, so they go while
    // it still exists.
    for (const auto& folder : fs::directory_iterator(parent))
        fs::remove_all(platform::named_object_folder(folder.path()));
    // Lets remove_all into directories that a test closed. An entry is handled before the iterator
    // descends into it, and links are skipped since permissions would follow them.
    for (const auto& entry : fs::recursive_directory_iterator(parent))
        if (!entry.is_symlink() && entry.is_directory())
            fs::permissions(entry, fs::perms::owner_all);
    fs::remove_all(parent);
}

}  // namespace

// Takes each name as spelled if it exists, else an entry that differs only in case, else keeps the
// given spelling so that new files can be made. With qv stored on drive c, "C:\QV\new" leads to
// drives/c/qv/new.
fs::path machine::host(std::string_view path) const {
    fs::path found = folder_ / "drives" / to_lower(path.substr(0, 1));
    for (const std::string_view name : split(path.substr(2), "\\/")) {
        std::string spelling(name);
        if (!fs::exists(found / name) && fs::is_directory(found))
            for (const auto& entry : fs::directory_iterator(found))
                if (equals_ignoring_case(entry.path().filename().string(), name))
                    spelling = entry.path().filename();
        found /= spelling;
    }
    return found;
}

void machine::write(std::string_view path, std::string_view content) const {
    write_host_file(host(path), content);
}

void machine::make_directory(std::string_view path) const {
    fs::create_directories(host(path));
}

void machine::copy_in(const fs::path& host_file, std::string_view path) const {
    const fault_pause pause;
    fs::create_directories(host(path).parent_path());
    fs::copy_file(host_file, host(path), fs::copy_options::overwrite_existing);
}

std::string machine::read(std::string_view path) const {
    return read_host_file(host(path));
}

bool machine::exists(std::string_view path) const {
    // The link's own status is asked, so a dangling link exists too.
    return fs::exists(fs::symlink_status(host(path)));
}

std::vector<std::string> machine::list(std::string_view path) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(host(path)))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

void machine::configure(std::string_view section, std::string_view name,
                        std::string_view value) const {
    const fault_pause pause;
    std::ofstream(folder_ / "machine.ini", std::ios::app) << '[' << section << "]\n"
                                                          << name << " = " << value << '\n';
}

const machine& this_machine() {
    // Read once, at the first call, so QV_MACHINE must be set before it.
    static const machine own(std::getenv("QV_MACHINE"));
    return own;
}

machine new_machine(std::string_view computer_name) {
    return set_up(home(), computer_name);
}

fs::path scratch_folder() {
    fs::create_directory(home() / "scratch");
    return home() / "scratch";
}

void speed_up_clock(int rate) {
    ::setenv("QV_CLOCK_RATE", std::to_string(rate).c_str(), true);
}

fs::path built(std::string_view path_in_build_folder) {
    return fs::path(QV_BUILD_FOLDER) / path_in_build_folder;
}

fs::path in_source(std::string_view path_in_project) {
    return fs::path(QV_SOURCE_FOLDER) / path_in_project;
}

std::string read_host_file(const fs::path& path) {
    const std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void write_host_file(const fs::path& path, std::string_view content) {
    const fault_pause pause;
    fs::create_directories(path.parent_path());
    // The flush makes a write error show in this condition; the destructor would hide it.
    if (!(std::ofstream(path, std::ios::binary) << content << std::flush))
        throw std::runtime_error("cannot write " + path.string());
}

side fork_on_fresh_machine(int& exit_code) {
    // Canonical, because fault matching compares QV_MACHINE with the resolved paths of open files.
    const fs::path parent = unique_folder(fs::canonical(fs::temp_directory_path()) / "qv");
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    // Output still buffered at the fork could otherwise be written by both processes.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::setenv("QV_MACHINE", set_up(parent, "SERVER1").folder().c_str(), true);
        ::unsetenv("QV_CLOCK_RATE");
        for (const int number : {SIGINT, SIGQUIT, SIGHUP})
            std::signal(number, SIG_DFL);
        return side::child;
    }

    // An interrupt ends the child; we stay to clear up, and collect orphans as they end.
    std::signal(SIGINT, SIG_IGN);
    int status = 0;
    for (pid_t ended = 0; ended != child && ended >= 0;)
        ended = ::wait(&status);
    // As shells do: an end by SIGKILL, 9, gives 137.
    exit_code = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    // Descendants must end first, or they could still write into the folders being removed.
    end_descendants();
    remove_with_machines(parent);
    return side::parent;
}

}  // namespace qv::test
