#include "diskinstall/run.h"

#include <quillmarsh/commo.h>

#include <limits>

#include "base/scope_exit.h"
#include "base/text.h"
#include "common/console/keys.h"
#include "common/environment/fax_environment.h"
#include "common/environment/startup_steps.h"
#include "common/environment/suite_drive.h"
#include "common/script/script.h"
#include "diskinstall/banners.h"
#include "diskinstall/registry_path.h"
#include "platform/directory.h"
#include "platform/file.h"
#include "platform/path.h"

namespace qv::diskinstall {
namespace {

using namespace common;

constexpr int diskette_count = 4;
constexpr const char* space_file = "dskspace.req";
constexpr std::size_t longest_space_line = 79;

std::string current_drive() {
    return {platform::current_drive(), ':'};
}

bool fail(std::initializer_list<std::string> reasons = {}) {
    show_failure_banner(reasons);
    return false;
}

// The host starts a program by its own path, which may lead to one of the drives.
void go_to_drive_of(const std::string& program) {
    const bool has_drive = program.size() > 1 && program[1] == ':';
    if (const auto path = has_drive ? program : platform::path_on_machine(program))
        OS_set_current_disk(path->c_str());
}

std::optional<std::uint32_t> free_space_on(const std::string& drive) {
    const std::string before = current_drive();
    if (drive.size() != 2 || drive[1] != ':' || OS_set_current_disk(drive.c_str()) != OS_OK)
        return std::nullopt;
    const std::uint32_t free = OS_get_free_disk_space();
    return OS_set_current_disk(before.c_str()) == OS_OK ? std::optional(free) : std::nullopt;
}

// The bytes that the first line asks for; nothing when the file cannot be read, and a negative
// figure when the line holds no number of bytes.
std::optional<std::int64_t> required_space() {
    std::string text;
    if (platform::read_whole_file(space_file, text) != OS_OK || text.empty())
        return std::nullopt;
    // The figure is read whole: one that does not fit in a drive's count of bytes is no figure,
    // rather than wrapping round to a small one.
    std::string_view line =
        trim_left(std::string_view(text).substr(0, std::min(text.find('\n'), longest_space_line)));
    if (line.starts_with('+'))
        line.remove_prefix(1);
    if (line.empty() || !is_digit(line.front()))
        return -1;
    std::int64_t bytes = 0;
    for (; !line.empty() && is_digit(line.front()); line.remove_prefix(1)) {
        bytes = bytes * 10 + (line.front() - '0');
        if (bytes > std::int64_t{std::numeric_limits<std::uint32_t>::max()})
            return -1;
    }
    return bytes;
}

bool check_free_space(const std::string& target) {
    const char* drive = target.c_str();
    const std::optional<std::uint32_t> free = free_space_on(target);
    const std::optional<std::int64_t> asked = required_space();
    if (!free || !asked)
        return fail({format("ERROR: failed to check free disk space on %s.\n", drive)});
    // Taken for 0 bytes, a figure that cannot be read would pass any drive.
    if (*asked < 0)
        return fail(
            {format("ERROR: failed to check free disk space on %s.\n", drive),
             format("       The first line of %s holds no number of bytes.\n", space_file)});
    const std::optional<std::uint32_t> required = std::uint32_t(*asked);
    return *free >= *required ||
           fail({format("ERROR: Not enough free disk space on drive %s.\n", drive),
                 format("       Free disk space on drive %s is     %ld bytes.\n", drive,
                        long{*free}),
                 format("       Required disk space on drive %s is %ld bytes.\n", drive,
                        long{*required})});
}

bool prepare_target(const std::string& target) {
    for (const std::string& directory : {target + "/qv", target + "/qv/install"}) {
        OS_create_dir(directory.c_str());
        if (!platform::is_directory(directory))
            return fail({format("ERROR: could not create directory %s.\n", directory.c_str())});
    }
    return (config_sys_step(target, "C:\\CONFIG.SYS") == 0 &&
            autoexec_bat_step(target, "C:\\AUTOEXEC.BAT") == 0) ||
           fail();
}

bool copy_diskettes(const std::string& target) {
    const std::string source = current_drive();
    for (int number = 1; number <= diskette_count; ++number) {
        const std::string script = format("install%d.inp", number);
        for (bool asked = false; !platform::exists(script); asked = true) {
            ask_for_diskette(number, asked);
            scr_get_whole_key();
        }
        if (script_run({script, source, target}) != 0)
            return fail();
    }
    return true;
}

}  // namespace

bool run(const std::string& program) {
    if (process_any_listed())
        return fail(
            {"Quillmarsh is running.\n", "Shut Quillmarsh down with command qv stop all.\n"});

    const scope_exit go_back([saved = current_drive()] { OS_set_current_disk(saved.c_str()); });
    go_to_drive_of(program);
    for (const char* file : {"install.exe", "install1.inp", space_file})
        if (!platform::exists(file))
            return fail({"ERROR: Please change to the installation drive.\n"});
    show_opening_banner();

    std::string target = "C:";
    if (bool found = false; check_qv_in_path(target, found, true) != 0)
        return fail();
    if (target.size() == 1)
        target += ':';
    if (!check_free_space(target) || !prepare_target(target) || !copy_diskettes(target))
        return false;
    if (qvini_fax_box_state(target) == fax_has_boxes)
        setup_fax_gateway_env(fax_env_install, target, true);

    // Without the directory on the system's path "qv install" is not found after the reboot, so a
    // value that cannot be changed fails the run; running it again finishes the job.
    const std::string directory = format("%s\\qv", target.c_str());
    const path_addition added = reg_path_remove_user(directory) == path_not_removed
                                    ? path_not_added
                                    : reg_path_add_system(directory);
    if (added == path_not_added)
        return fail({format("ERROR: could not enter %s in the search path.\n", directory.c_str())});
    show_success_banner(target, added == path_added);
    return true;
}

}  // namespace qv::diskinstall
