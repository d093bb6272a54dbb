/*
 * Prints the texts that run shows on the console, framed by rows of 58 stars. show_boxed frames a
 * single line, while the longer banners open or close their frames with show_stars themselves.
 * Nothing is kept between calls; the texts go straight to msg_print.
 */
#include "diskinstall/banners.h"

#include "base/text.h"
#include "common/console/messages.h"

namespace qv::diskinstall {
namespace {

using common::msg_print;

void show_stars() {
    constexpr std::size_t banner_width = 58;
    msg_print(std::string(banner_width, '*') + '\n');
}

// The line must bring its own newline, or the lower row of stars would run on behind it.
void show_boxed(const std::string& line) {
    show_stars();
    msg_print(line);
    show_stars();
}

}  // namespace

void show_opening_banner() {
    show_boxed("*** Copying Quillmarsh files to the Quillmarsh server. ***\n");
    msg_print("\n");
}

void ask_for_diskette(int number, bool asked_before) {
    // copy_diskettes passes false on the first request for a diskette and true on the repeats,
    // which also show the way out.
    if (asked_before) {
        show_boxed(format("*** Insert Quillmarsh Server Diskette #%1d             ***\n", number));
        msg_print("Press any key when ready or CONTROL-C to quit ...\n");
    } else {
        show_boxed(format("*** Insert Quillmarsh Server Diskette #%d               ***\n", number));
        msg_print("Press any key when ready ...\n");
    }
}

void show_failure_banner(std::initializer_list<std::string> reasons) {
    show_stars();
    for (const std::string& reason : reasons)
        msg_print(reason);
    msg_print("\n");
    msg_print("       Copying of Quillmarsh server files failed.        \n");
    show_stars();
}

void show_success_banner(const std::string& drive, bool needs_reboot) {
    // The lower row of this box doubles as the upper row of the one that the last show_stars
    // closes.
    show_boxed("***     Copying of Quillmarsh server files OK.         ***\n");
    msg_print(
        format("*** Please read the contents of file %s\\QV\\README.DOC. ***\n", drive.c_str()));
    if (needs_reboot) {
        msg_print("***     Please reboot this server and after reboot:    ***\n");
        msg_print("***     give command:                                  ***\n");
    } else {
        msg_print("***     Give command:                                  ***\n");
    }
    msg_print("***              qv install                            ***\n");
    msg_print("***     to install or remove Quillmarsh services.      ***\n");
    show_stars();
}

}  // namespace qv::diskinstall
