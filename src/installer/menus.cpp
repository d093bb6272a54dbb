#include "installer/menus.h"

#include <algorithm>
#include <quillmarsh/commo.h>
#include <span>

#include "base/text.h"
#include "common/console/keys.h"
#include "common/console/line_editor.h"
#include "common/console/messages.h"
#include "common/console/screen.h"
#include "common/environment/fax_environment.h"
#include "common/environment/network.h"
#include "common/environment/suite_drive.h"
#include "installer/directory/connection.h"
#include "installer/products/state.h"
#include "installer/run.h"
#include "installer/run_journal.h"
#include "platform/directory.h"
#include "platform/path.h"

namespace qv::installer {
namespace {

using namespace common;

constexpr std::uint32_t farewell_seconds = 3;
enum : int { menu_chosen = 0, menu_escaped = -1, menu_quit = 1 };

struct sub_menu {
    int entry;
    const char* title;
    std::initializer_list<inst_product> products;
};

const sub_menu sub_menus[] = {
    {1, "VexaMail Installation", {product::mail, product::x400, product::dunvik_fax}},
    {2, "VexaForum Installation", {product::forum_storage, product::forum}},
    {3, "VexaFlow Installation", {product::flow}},
    {4, "VexaLibrary Installation", {product::library, product::free_text}},
    {5, "VexaCalendar Installation", {product::calendar}},
    {7,
     "Quillmarsh Enterprise Option Installation",
     {product::enterprise_directory, product::forum_enterprise}},
};

// The answer of a menu's prompt: a number, or quit or escape.
struct answer {
    int result;
    int number;
};

answer ask_menu(const std::string& prompt) {
    std::string text;
    if (scr_input_field(prompt, text, 2) == input_escaped)
        return {menu_escaped, 0};
    const std::string_view given = trim(text);
    if (given == "q" || given == "Q")
        return {menu_quit, 0};
    const bool digits = !given.empty() && std::ranges::all_of(given, is_digit);
    return {menu_chosen, digits ? leading_number(given).value_or(0) : 0};
}

int run_sub_menu(const sub_menu& menu) {
    msg_title = menu.title;
    for (;;) {
        scr_clear();
        int number = 0;
        for (const inst_product code : menu.products)
            msg_print(format("%d = %s", ++number, product_name(code, true).c_str()));
        const answer given = ask_menu(format("Select (1-%d or q to quit)", number));
        if (given.result != menu_chosen)
            return given.result;
        if (given.number >= 1 && given.number <= number) {
            choice().product = *(menu.products.begin() + (given.number - 1));
            return menu_chosen;
        }
    }
}

int choose_product() {
    for (;;) {
        msg_print("1 = VexaMail ...\n");
        msg_print("2 = VexaForum ...\n");
        msg_print("3 = VexaFlow ...\n");
        msg_print("4 = VexaLibrary ...\n");
        msg_print("5 = VexaCalendar ...\n");
        msg_print("6 = " + product_name(product::department, true));
        msg_print("7 = Enterprise Option ...\n");
        msg_print("8 = " + product_name(product::software_update, true));
        msg_print("9 = " + product_name(product::cleanup, true));
        const answer given = ask_menu("Select (1-9 or q to quit)");
        if (given.result != menu_chosen)
            return given.result;
        const auto* menu = std::ranges::find(sub_menus, given.number, &sub_menu::entry);
        if (menu != std::end(sub_menus))
            return run_sub_menu(*menu);
        const std::pair<int, inst_product> direct[] = {
            {6, product::department}, {8, product::software_update}, {9, product::cleanup}};
        for (const auto& [entry, code] : direct)
            if (given.number == entry) {
                choice().product = code;
                return menu_chosen;
            }
        scr_clear();
    }
}

bool asks_no_mode(inst_product code) {
    return code == product::upgrade_22 || code == product::software_update ||
           code == product::cleanup || code == product::x400_config_update;
}

[[noreturn]] void leave(int exit_code) {
    OS_sleep(farewell_seconds);
    scr_restore();
    std::exit(exit_code);
}

void set_run_title() {
    const inst_choice& chosen = choice();
    const std::string name = product_name(chosen.product);
    if (asks_no_mode(chosen.product))
        msg_title = name;
    else
        msg_title =
            format(chosen.mode == mode_install ? "Installing %s" : "Removing %s", name.c_str());
    scr_clear();
}

}  // namespace

int menu_main() {
    if (const int result = choose_product(); result != menu_chosen)
        return result;
    inst_choice& chosen = choice();
    if (chosen.product == product::mail_workstation || chosen.product == product::forum_workstation)
        return menu_escaped;
    if (asks_no_mode(chosen.product)) {
        chosen.mode = mode_install;
        return menu_chosen;
    }
    msg_print("1 = Install\n");
    msg_print("2 = Remove\n");
    for (;;) {
        const answer given = ask_menu("Select (1-2 or q to quit)");
        if (given.result != menu_chosen)
            return given.result;
        if (given.number == 1 || given.number == 2) {
            chosen.mode = given.number == 1 ? mode_install : mode_remove;
            return menu_chosen;
        }
    }
}

void show_result(int result) {
    msg_print("\n");
    msg_print(std::string(78, '-') + '\n');
    const bool removing = choice().mode == mode_remove;
    if (result == -1)
        msg_print(removing ? "Removal not done.\n" : "Installation not done.\n");
    else if (result == 0)
        msg_print(removing ? "Removal successfully done.\n" : "Installation successfully done.\n");
    else if (result > 0)
        msg_print(removing ? "Removal failed.\n" : "Installation failed.\n");
    msg_print("Press any key to return to the main menu");
    scr_get_whole_key();
}

int enter_install_directory(std::string& saved) {
    saved = platform::current_directory();
    std::string& drive = installer().drive;
    bool found = false;
    if (check_qv_in_path(drive, found, false) != 0)
        return 1;
    if (!found) {
        msg_error("No \\QV found in PATH enviroment variable.");
        return msg_error_answer("Not able to install.\n");
    }
    if (OS_set_current_disk(drive.c_str()) != OS_OK || OS_goto_directory("/qv") != OS_OK)
        return msg_error_answer(format("Not able to change to %s\\qv.", drive.c_str()));
    return 0;
}

int installer_main() {
    scr_init();
    if (process_any_listed()) {
        msg_print("Quillmarsh is running.\n");
        msg_print("Shut Quillmarsh down before continuing installation.\n");
        msg_print("Use command: qv stop all.\n");
        leave(-1);
    }
    std::string saved;
    if (enter_install_directory(saved) != 0)
        leave(1);
    if (!platform::is_directory("install")) {
        msg_error("Please add first the Quillmarsh Server Platform Pack from");
        msg_error("diskettes with command a:\\install.\n");
        leave(1);
    }
    // A run that died is put back before anything reads what it left.
    run_journal::recover();
    // Switching the files into the mode that they are in would save each variant over the other.
    // The files tell which set is in place: qv.ini counts boxes as soon as their installation is
    // committed, while the files are switched only at quit.
    choice().fax_env_in_place = fax_files_in_place(installer().drive);
    for (;;) {
        scr_init();
        msg_title = "Varnek Quillmarsh Server Installation";
        scr_clear();
        const int chosen = menu_main();
        if (chosen == menu_quit)
            break;
        if (chosen == menu_escaped)
            continue;
        set_run_title();
        product_set_flags(choice().product);
        show_result(install_run_whole());
    }
    COMM_close_module();
    COMM_reset();
    if (const inst_choice& chosen = choice();
        chosen.fax_env_pending && chosen.fax_env_mode != chosen.fax_env_in_place)
        setup_fax_gateway_env(chosen.fax_env_mode, installer().drive, false);
    scr_restore();
    platform::set_current_directory(saved);
    OS_sleep(farewell_seconds);
    return 0;
}

}  // namespace qv::installer
