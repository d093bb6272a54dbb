#include "common/environment/fax_environment.h"

#include "base/text.h"
#include "common/console/line_editor.h"
#include "common/console/messages.h"
#include "common/ini/qvini.h"
#include "platform/file.h"

namespace qv::common {
namespace {

// A file in use, and the names under which its two variants are kept.
struct switched_file {
    const char* in_use;
    const char* for_card;
    const char* for_box;
    bool is_library;
};

constexpr switched_file switched_files[] = {
    {"logo.fax", "logogf.fax", "logodv.fax", false},
    {"faxhdr.txt", "faxhdrgf.txt", "faxhdrdv.txt", false},
    {"qv_commo.dll", "qv_commg.dll", "qv_commf.dll", true},
};

bool wants_retry() {
    msg_print("Check if any Quillmarsh programs, for example qv admin, are\n");
    msg_print("running in this server and stop them. After stopping you can\n");
    msg_print("retry the copying by giving Y to the next question. If you\n");
    msg_print("answer with N or give ESC you must copy the files yourself.\n");
    msg_print("\n");
    for (;;) {
        std::string answer = "Y";
        if (scr_input_field("Retry copying (Y/N) ", answer, 1) == input_escaped)
            return false;
        answer = to_upper(answer);
        if (answer == "Y" || answer == "N")
            return answer == "Y";
    }
}

}  // namespace

fax_box_state qvini_fax_box_state(const std::string& drive) {
    qvini_fax fax;
    qvini_section_mask sections = qvini_section::fax;
    if (qvini_read(format("%s\\qv\\qv.ini", drive.c_str()), sections, {&fax}) != 0)
        return fax_state_unknown;
    return fax.dunviks > 0 ? fax_has_boxes : fax_no_boxes;
}

int setup_fax_gateway_env(int mode, const std::string& drive, bool library_only) {
    const bool installing = mode == fax_env_install;
    msg_print("\n");
    msg_print(installing ? "Installing Fax Gateway environment for Dunvik 30...\n"
                         : "Removing Fax Gateway environment for Dunvik 30...\n");

    const std::string directory = drive + "\\qv\\";
    int declined = 0;
    for (const switched_file& file : switched_files) {
        if (installing && library_only && !file.is_library)
            continue;
        const std::string in_use = directory + file.in_use;
        declined +=
            copy_with_retry(in_use, directory + (installing ? file.for_card : file.for_box), true);
        declined +=
            copy_with_retry(directory + (installing ? file.for_box : file.for_card), in_use, true);
    }

    msg_print("\n");
    msg_print("Fax Gateway environment for Dunvik 30 ");
    if (declined > 0)
        msg_print("partially ");
    msg_print(installing ? "installed.\n" : "removed.\n");
    return 0;
}

int fax_files_in_place(const std::string& drive) {
    const std::string directory = drive + "\\qv\\";
    std::string in_use, for_box;
    if (platform::read_whole_file(directory + switched_files[0].in_use, in_use) == OS_OK &&
        platform::read_whole_file(directory + switched_files[0].for_box, for_box) == OS_OK)
        return in_use == for_box ? fax_env_install : fax_env_remove;
    return qvini_fax_box_state(drive) == fax_has_boxes ? fax_env_install : fax_env_remove;
}

int copy_with_retry(const std::string& source, const std::string& target, bool verbose) {
    const char *from = source.c_str(), *to = target.c_str();
    while (OS_copy_file(from, to) != OS_OK) {
        msg_print("\n");
        msg_error(format("Failed to copy %s to %s.\n", from, to));
        const bool again = wants_retry();
        msg_print("\n");
        if (again)
            continue;
        msg_print("Before you can start Quillmarsh in this ");
        msg_print("server you must give the following\n");
        msg_print("command:\n");
        msg_print(format("    copy %s %s\n", from, to));
        return 1;
    }
    if (verbose)
        msg_print(format("Copied %s -> %s.\n", from, to));
    return 0;
}

}  // namespace qv::common
