#include "common/environment/suite_drive.h"

#include "base/text.h"
#include "common/console/line_editor.h"
#include "common/console/messages.h"
#include "platform/environment.h"

namespace qv::common {
namespace {

constexpr std::string_view suite_directory = ":\\QV";

std::optional<char> drive_in_path;

// Where the suite directory, or one inside it, is named after `from`; another directory whose name
// only begins the same, such as C:\QVTOOLS, is not the suite's.
std::size_t find_suite_directory(const std::string& path, std::size_t from) {
    constexpr std::string_view name_ends = ";\\/\"";
    for (std::size_t at = path.find(suite_directory, from); at != path.npos;
         at = path.find(suite_directory, at + 1)) {
        const std::size_t end = at + suite_directory.size();
        if (end == path.size() || name_ends.find(path[end]) != name_ends.npos)
            return at;
    }
    return path.npos;
}

}  // namespace

int check_qv_in_path(std::string& drive, bool& found, bool ask) {
    constexpr int drive_width = 2;

    found = false;
    const std::string path = to_upper(platform::environment_variable("PATH").value_or(""));
    if (const std::size_t colon = find_suite_directory(path, 1); colon != path.npos) {
        if (find_suite_directory(path, colon + 1) != path.npos) {
            warn_qv_twice_in_path();
            return qv_twice_in_path;
        }
        drive_in_path = path[colon - 1];
        drive = {*drive_in_path, ':'};
        found = true;
    }
    return ask ? scr_input_field("Give the drive for Quillmarsh server software ", drive,
                                 drive_width)
               : 0;
}

std::optional<char> server_software_drive() {
    return drive_in_path;
}

void warn_qv_twice_in_path() {
    msg_error("More than one \\QV found in PATH enviroment variable.");
    msg_print("Please\n");
    msg_print("  - correct the definition of \\QV to PATH definition\n");
    msg_print("    using System icon in Control Panel\n");
    msg_print("  - exit this window and start a new window\n");
}

}  // namespace qv::common
