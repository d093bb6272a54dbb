// Throwaway machines. Every test runs in a process of its own, on a fresh machine with an empty C:.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::test {

// A machine as the host sees it. Its calls go round the platform, so they neither disturb nor trust
// the code under test, and no injected fault strikes them.
class machine {
public:
    explicit machine(std::filesystem::path folder) : folder_(std::move(folder)) {}

    const std::filesystem::path& folder() const { return folder_; }

    // The host path of a full path such as "C:\qv\qv.ini"; existing names are found in any case.
    std::filesystem::path host(std::string_view path) const;

    // Creates the drive and directories on the way.
    void write(std::string_view path, std::string_view content) const;
    void make_directory(std::string_view path) const;
    void copy_in(const std::filesystem::path& host_file, std::string_view path) const;

    // Throws when the file is missing.
    std::string read(std::string_view path) const;
    bool exists(std::string_view path) const;

    // The names in a directory, sorted.
    std::vector<std::string> list(std::string_view path) const;

    // Adds to machine.ini, which a process reads once, when it first needs it.
    void configure(std::string_view section, std::string_view name, std::string_view value) const;

private:
    std::filesystem::path folder_;
};

// The machine of this process. That of a test is named SERVER1.
const machine& this_machine();

// Another machine on the same network, removed with the test's.
machine new_machine(std::string_view computer_name);

// A host folder for whatever belongs on no machine, removed with them.
std::filesystem::path scratch_folder();

// Sets QV_CLOCK_RATE for this process and those it starts; call it before the first wait.
void speed_up_clock(int rate);

std::filesystem::path built(std::string_view path_in_build_folder);
std::filesystem::path in_source(std::string_view path_in_project);

std::string read_host_file(const std::filesystem::path& path);
void write_host_file(const std::filesystem::path& path, std::string_view content);

// Forks. The child returns, on a fresh machine; the parent gets the child's exit code in
// `exit_code`, once it has ended every process the child left and removed all its machines.
enum class side { child, parent };
side fork_on_fresh_machine(int& exit_code);

}  // namespace qv::test
