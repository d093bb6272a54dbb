/*
 * Puts the first installation's questions to the administrator and keeps the answers in the run
 * state and the server settings. first_installation_dialogs runs four steps in order: the level,
 * the network protocol, the place of the directory, then the remaining settings. A step answers 0
 * to go on; another value, such as input_escaped, ends the sequence and goes back to the caller.
 * What one step decides steers the next, through department_level and the bits of word_1. The
 * functions from ask_logon_account on are separate questions and country lookups, two of which
 * ask_settings also uses.
 */
#include "installer/first_installation.h"

#include <algorithm>
#include <array>
#include <quillmarsh/os.h>
#include <quillmarsh/tp.h>

#include "base/text.h"
#include "common/console/keys.h"
#include "common/console/line_editor.h"
#include "common/console/messages.h"
#include "common/console/screen.h"
#include "installer/directory/connection.h"
#include "installer/directory_steps.h"
#include "installer/products/prompts.h"
#include "installer/products/state.h"
#include "installer/server_checks.h"
#include "installer/startup/startup_files.h"
#include "os/program_calls.h"
#include "platform/directory.h"
#include "platform/environment.h"
#include "platform/text_file.h"

namespace qv::installer {
namespace {

using namespace common;

// Slot 0 is never filled, so the usable transport numbers are 1 to 99 and 0 can stand for no valid
// answer.
constexpr int transport_slots = 100;
// Shared by remember_transport, which fills it, and choose_transport, which reads it. The index is
// the transport's number, and an empty name means that the number was not listed.
std::array<std::string, transport_slots> transport_names;

constexpr std::int32_t first_cache_kb = 1024;
constexpr std::int32_t default_users = 10;

// What each number of the first installation may be: qv.ini keeps them in 32 bits, and the cluster
// object, and from it [X400], keeps the cluster numbers in two bytes.
constexpr number_range cluster_number_range{0, 0xFFFF};
constexpr number_range cache_range{0, INT32_MAX};
constexpr int users_width = 3;
constexpr number_range users_range = digits_of(users_width);

// A reference, because place_directory adds the directory bit to the choice itself, where
// ask_settings reads it afterwards.
std::uint32_t& word_1() {
    return choice().words.word_1;
}

std::uint32_t word_2() {
    return choice().words.word_2;
}

// Answers 0 with the level set, input_escaped, or 1 when the chosen product cannot come first on
// this server. The question is put just for a choice with a database or the remote option;
// otherwise the product alone decides.
int ask_level() {
    run_state& run = current_run();
    const inst_product code = choice().product;
    if (code == product::department) {
        run.department_level = true;
        run.directory_elsewhere = false;
        return 0;
    }
    if ((word_1() & (word1::any_database)) != 0 || (word_2() & word2::remote) != 0) {
        msg_print("Do you want to install this Quillmarsh server\n");
        msg_print("    - as a workgroup level system or\n");
        msg_print("    - as a department level system\n");
        const std::optional<char> level =
            ask_letter("Give the type (W = Workgroup, D = Department)", 'W', "WD");
        if (!level)
            return input_escaped;
        run.department_level = *level == 'D';
        if (run.department_level)
            return 0;
        // A department answer has returned above, so this refusal and the next meet a workgroup
        // answer only.
        if (word_1() & word1::forum) {
            msg_print("\n");
            msg_print("Unable to install VexaForum before ");
            msg_print("VexaForum Storage Server.\n");
            msg_error("Please install first VexaForum Storage Server.");
            msg_print("\n");
            return 1;
        }
        if (word_2() & word2::remote) {
            msg_print("\n");
            msg_print("Unable to install Remote Option ");
            msg_print("before VexaMail or VexaForum.\n");
            msg_error("Please install first VexaMail or VexaForum.");
            msg_print("\n");
            return 1;
        }
        return 0;
    }
    // Reached when the choice has neither a database nor the remote option. The products named
    // here are refused on a server without services; any other gets the department level without a
    // question.
    switch (code) {
    case product::x400_netconf:
    case product::x400_config_update:
    case product::flow:
    case product::free_text:
    case product::enterprise_directory:
    case product::mail_workstation:
    case product::forum_workstation:
    case product::upgrade_22:
    case product::software_update:
    case product::cleanup:
        msg_error("Unable to install this product to a server where ");
        msg_error("no Quillmarsh services are installed.");
        if (code == product::flow)
            msg_error("Please install VexaMail first.\n");
        return 1;
    default: run.department_level = true; return 0;
    }
}

// Needs the level from ask_level. At workgroup level the directory goes on this server; at
// department level a choice that relies on a directory elsewhere must name that server and pass
// the version check.
int place_directory() {
    run_state& run = current_run();
    const inst_product code = choice().product;
    const std::uint32_t w1 = word_1(), w2 = word_2();
    // Compares the whole word, not one bit: the choice must be exactly one of these services. A
    // word that also has another bit set does not count, and stays as it is below.
    const bool single_service = w1 == word1::library || w1 == word1::mail || w1 == word1::forum ||
                                w1 == word1::calendar || w1 == word1::forum_storage;
    if (!run.department_level) {
        if (single_service) {
            msg_print("Installing Quillmarsh Directory in this server, too.\n");
            // With this bit set, ask_settings also asks for the cluster numbers and for the
            // database drive, cache and user count.
            word_1() |= word1::directory;
        }
        return 0;
    }
    if (code == product::department) {
        run.advice_kind = advice::department_server;
        return 0;
    }
    // The database test looks for any of its bits in w1, while the forum enterprise and remote
    // tests want w2 to hold that one value and nothing else. ask_directory_server makes the same
    // tests.
    if ((w1 & word1::databases) != 0 || is_mail_gateway(w2) || w2 == word2::forum_enterprise ||
        w2 == word2::remote) {
        if (const int answer = ask_directory_server(); answer != 0)
            return answer;
        if (const int checked = dir_check_directory_version(); checked != 0) {
            msg_error("Cannot install Quillmarsh version 3.x software because");
            return msg_error_answer("directory has not been upgraded to version 3.x.", checked);
        }
    }
    return 0;
}

// Tries the answer by making it the current drive, and asks again until that works. The
// installation drive is offered first and again after each failure.
int ask_database_drive() {
    std::string& drive = installer().drive;
    std::string answer = drive;
    char saved[3] = {};
    OS_get_current_disk(saved);
    for (;;) {
        if (scr_input_field("Give the drive for Quillmarsh database ", answer, 2) == input_escaped)
            return input_escaped;
        const os_rc rc = OS_set_current_disk(answer.c_str());
        // Goes back before the result is looked at, whether or not the change worked, because
        // put_custom_ini later names its files without a drive or folder.
        OS_set_current_disk(saved);
        // The system's consent is not enough: the answer must also be two characters ending in a
        // colon. An accepted \"d:\" is stored as \"D:\".
        if (rc == OS_OK && answer.size() == 2 && answer[1] == ':')
            break;
        msg_print("\n");
        msg_error(format("Failed to access drive %s.", answer.c_str()));
        msg_print(format("Please check the existence of drive %s.\n", answer.c_str()));
        answer = drive;
    }
    set_field(server_settings().database_disk, to_upper(answer));
    return 0;
}

// Works on the installation drive and, if one is set, the database drive. With C: and D: it makes
// C:\qv, C:\qv\database, D:\qv and D:\qv\database. The parent comes first because the database
// folder lies in it. When both drives are the same, the folders are simply gone through twice.
void make_suite_directories() {
    std::vector<std::string> drives = {installer().drive};
    if (const std::string_view database = field_text(server_settings().database_disk);
        !database.empty())
        drives.emplace_back(database);
    // The databases hold the users' passwords: their folder is for the owner alone.
    for (const std::string& drive : drives) {
        OS_create_dir(format("%s\\qv", drive.c_str()).c_str());
        platform::create_directory(format("%s\\qv\\database", drive.c_str()), true);
    }
}

// Leaves an existing custom.ini alone, so a repeated installation keeps the changes made in it.
// Otherwise custom.def must be there to copy from.
int put_custom_ini() {
    if (platform::exists("custom.ini"))
        return 0;
    if (!platform::exists("custom.def"))
        return msg_error_answer("File custom.def not found.");
    if (const os_rc rc = OS_copy_file("custom.def", "custom.ini"); rc != OS_OK)
        return msg_error_answer(format("File copying from %s to %s failed, osrc = %d.",
                                       "custom.def", "custom.ini", int(rc)));
    return 0;
}

// Escape at any question ends the step at once. Answers given before it stay in the settings, and
// no later folder or file is made.
int ask_settings() {
    qvini_qvserver& settings = server_settings();
    run_state& run = current_run();
    // The directory bit may come from the administrator's choice or from place_directory, so this
    // is right only after that step has run.
    const bool creates_directory =
        (word_1() & word1::directory) != 0 || choice().product == product::department;
    if (creates_directory && ask_cluster_numbers() == input_escaped)
        return input_escaped;
    if (ask_server_description(run.server_description) == input_escaped)
        return input_escaped;
    // One mask decides three questions: the database drive, the cache size and the number of
    // users. A choice with none of these bits skips them all.
    const std::uint32_t with_databases =
        word1::applications | word1::directory | word1::forum_storage;
    if ((word_1() & with_databases) != 0 && ask_database_drive() == input_escaped)
        return input_escaped;
    // Must follow the drive question, since it reads database_disk to learn where the second set
    // of folders goes.
    make_suite_directories();
    if ((word_1() & with_databases) != 0) {
        // Stored before the question because the same field is both the value offered and the
        // place for the answer.
        settings.cache = first_cache_kb;
        if (ask_number("Give the size of the cache for the database in kilobytes ", settings.cache,
                       10, settings.cache, cache_range) == input_escaped)
            return input_escaped;
    }
    msg_print("Give the computer names of the users who will receive alerts.\n");
    msg_print("Max 5, separate with commas.\n");
    std::string alert;
    if (scr_input_field("", alert, 75) == input_escaped)
        return input_escaped;
    set_field(settings.alert, to_upper(alert));
    if ((word_1() & with_databases) != 0) {
        msg_print("Give the maximum number of concurrent Quillmarsh users\n");
        // Here the value offered is the constant 10, not what the settings held before, and the
        // answer goes to a separate field.
        if (ask_number("allowed to use this Quillmarsh server", default_users, users_width,
                       settings.max_concurrent_users, users_range) == input_escaped)
            return input_escaped;
    }
    return put_custom_ini();
}

constexpr const char* ry_ini = "ry.ini";

void report_transport_failure(const char* what, std::int32_t rc, std::int32_t detail) {
    msg_error(format("%s, status = %d, detail = %d.", what, int(rc), int(detail)));
}

// Called by TP_enum_transports for the transports it finds. It has no return value, so it leaves
// its result in transport_names as well as printing the list that the administrator chooses from.
void remember_transport(std::int32_t number, const char* name, std::int32_t, std::uint32_t) {
    // Keeps the array index in range: 0, negative numbers and 100 or more are passed over.
    if (number <= 0 || number >= transport_slots)
        return;
    // The name is cut to nine characters and put in capitals, so the comparisons below and the one
    // in choose_transport need just one spelling.
    const std::string upper = to_upper(std::string(name).substr(0, 9));
    transport_names[std::size_t(number)] = upper;
    if (upper == "NB")
        msg_print(format("%d = NetBios\n", int(number)));
    else if (upper == "SPX")
        msg_print(format("%d = IPX/SPX\n", int(number)));
    else if (upper != "ASYNC")
        msg_print(format("%s=%d\n", upper.c_str(), int(number)));
}

// 0, -1 on escape, or the transport layer's failure.
int choose_transport() {
    // Empties the table first, so that names from an earlier call cannot be chosen again.
    transport_names = {};
    std::int32_t detail = 0;
    if (const std::int32_t rc = TP_enum_transports(remember_transport, &detail); rc != 0) {
        report_transport_failure("Unable to list the network protocols", rc, detail);
        return rc;
    }
    // True when nothing was listed, and also when each transport had a number outside the table.
    // Without this check the loop below could end by escape alone.
    if (std::ranges::all_of(transport_names, &std::string::empty))
        return msg_error_answer(format("No network protocol of %s can be used.", ry_ini));
    std::size_t number = 0;
    for (;;) {
        std::string answer;
        if (scr_input_field("Give the network protocol you use", answer, 1) == input_escaped)
            return input_escaped;
        // An answer that does not start with a number becomes 0, which the next test turns down,
        // so the question comes again. The range is tested before the table is indexed.
        const std::int32_t given = leading_number(answer).value_or(0);
        if (given > 0 && given < transport_slots && !transport_names[std::size_t(given)].empty()) {
            number = std::size_t(given);
            break;
        }
    }
    const std::string& name = transport_names[number];
    msg_print(format("%s chosen\n", name.c_str()));
    // The chosen protocol becomes entry 1 whatever its number in the list. NB gives the line
    // \"1=NB,,0\", and SPX gives \"1=SPX\".
    const std::string content = "[TRANSPORT]\n1=" + name + (name == "NB" ? ",,0\n" : "\n");
    if (const os_rc rc = platform::write_text_file(ry_ini, content); rc != OS_OK)
        return msg_error_answer(format("Unable to write %s, osrc = %d.", ry_ini, int(rc)));
    char address[100] = {};
    // Uses the number from the list, not the 1 just written to the file.
    if (const std::int32_t rc =
            TP_get_address(std::int32_t(number), address, sizeof address, &detail);
        rc != 0) {
        report_transport_failure("Unable to get the address of this machine", rc, detail);
        return rc;
    }
    // Keeps what lies between the first colon and the first blank: \"SPX:0a1b rest\" becomes
    // \"SPX:0a1b\", then \"0a1b\", and is stored as \"0A1B\". The blank is cut first, so a colon
    // after it has no effect. Without a blank or a colon that cut changes nothing.
    std::string text(address);
    text = text.substr(0, text.find(' '));
    if (const std::size_t colon = text.find(':'); colon != text.npos)
        text = text.substr(colon + 1);
    text = text.substr(0, 64);
    msg_print(format("Address of this machine is %s\n", text.c_str()));
    text = to_upper(text);
    set_field(server_settings().computer_name, text);
    OS_set_my_computer_name(text.c_str());
    return 0;
}

}  // namespace

// The order matters. place_directory reads the level that ask_level sets, and may open a
// connection to another server, by which time ry.ini and the computer name are in place.
// ask_settings comes last because it reads the directory bit.
int first_installation_dialogs() {
    for (int (*step)() : {ask_level, ask_network_protocol, place_directory, ask_settings})
        if (const int result = step(); result != 0)
            return result;
    return 0;
}

// Takes the level from the installed settings instead of asking. An empty directory server name
// means that the directory is on this server, which selects the department advice.
int later_run_level() {
    run_state& run = current_run();
    run.department_level = true;
    run.directory_elsewhere = !field_text(run.installed.qvserver.directory_computer_name).empty();
    if (!run.directory_elsewhere)
        run.advice_kind = advice::department_server;
    return 0;
}

// Brackets choose_transport with the start and end of the transport layer. The layer is ended on
// each path, also after a failed start or an escape, before the result goes back.
int ask_network_protocol() {
    msg_print("Available network protocols:\n");
    std::int32_t detail = 0;
    if (const std::int32_t rc = TP_init(ry_ini, &detail, nullptr); rc != 0) {
        report_transport_failure(
            format("Unable to load the network protocols of %s", ry_ini).c_str(), rc, detail);
        TP_term_if_init();
        return rc;
    }
    const int result = choose_transport();
    TP_term_if_init();
    return result;
}

// Answers 0 with the server's name in the settings, input_escaped, or 1 when the Department Option
// has yet to be installed. A lone mail gateway skips the first question and may use a workgroup
// directory; the other choices tested below may not.
int ask_directory_server() {
    run_state& run = current_run();
    qvini_qvserver& settings = server_settings();
    const std::uint32_t w1 = word_1(), w2 = word_2();
    bool needs_department = false;
    if ((w1 & word1::databases) != 0 || w2 == word2::remote || w2 == word2::forum_enterprise) {
        const int answer =
            ask_yes_no("Do you have Department Option installed in another server (Y/N) ", 'Y');
        if (answer == input_escaped)
            return input_escaped;
        if (answer == 0) {
            msg_print("\n");
            msg_error("Please install Quillmarsh Department Option first.\n");
            msg_print("\n");
            // Having no other department server is no obstacle when the Department Option itself
            // is being installed, so that product goes on with 0.
            return choice().product == product::department ? 0 : 1;
        }
        needs_department = true;
    }
    if (is_mail_gateway(w2)) {
        msg_print("Give the computer name of the server where your Quillmarsh directory is.\n");
    } else {
        msg_print("Give the computer name of the server where the Department Option\n");
        msg_print("is installed.\n");
    }
    // Ends with a server that could be reached or with escape. Each rejected name is cleared from
    // the settings, so the field starts empty on the next round.
    for (;;) {
        std::string name(field_text(settings.directory_computer_name));
        if (scr_input_field("Directory server name ", name, 16) == input_escaped) {
            set_field(settings.directory_computer_name, "");
            return input_escaped;
        }
        // dir_open_connection is given no name, so the setting has to hold the new one before the
        // call.
        set_field(settings.directory_computer_name, to_upper(name));
        if (dir_open_connection() != 0) {
            dir_close_connection(false);
            msg_print("Check that the server name is correct and ");
            msg_print("Quillmarsh is running in that server.\n");
            set_field(settings.directory_computer_name, "");
            continue;
        }
        // This read publishes the cluster's level, so it has to come before the level is tested.
        if (dir_read_cluster_and_server() != 0) {
            dir_close_connection(false);
        } else if (needs_department && run.directory.level == directory_level::workgroup) {
            msg_error(format("Server %s is not a Department Directory.",
                             std::string(field_text(settings.directory_computer_name)).c_str()));
            dir_close_connection(false);
            set_field(settings.directory_computer_name, "");
            continue;
        }
        // After a successful read the connection is still open when this returns.
        run.directory_elsewhere = true;
        return 0;
    }
}

int ask_logon_account() {
    constexpr int user_width = 64;
    // A field takes no key past its width, so a longer password would reach the service cut short
    // and the service would not log on, after an installation reported as done. The field has all
    // the room that its row leaves beside the whole prompt.
    constexpr std::string_view password_prompt = "Logon password ";
    // The brackets, colon and blanks take 5 columns and the prompt 15, so a screen of 80 columns
    // would leave 60 for the password.
    constexpr int password_width =
        screen_columns - int(std::string_view("[] : ").size()) - int(password_prompt.size());
    run_state& run = current_run();
    if (scr_input_field("Logon user name ", run.logon_user, user_width) == input_escaped)
        return input_escaped;
    // The user name given before is offered again, but an earlier password is not: the field
    // starts empty.
    run.logon_password.clear();
    if (scr_input_field(password_prompt, run.logon_password, password_width, field_echo::masked) ==
        input_escaped)
        return input_escaped;
    return 0;
}

int ask_server_description(std::string& description) {
    return scr_input_field("Description of this Quillmarsh Server ", description, 32);
}

// Each number is offered as it stands and overwritten by its answer, within 0 to 65535. Escape at
// a later question leaves the earlier answers stored.
int ask_cluster_numbers() {
    qvini_qvserver& settings = server_settings();
    for (auto [prompt, value] :
         {std::pair{"Give the country number of this cluster (0 = not assigned)",
                    &settings.country_number},
          std::pair{"Give the organization number of this cluster (0 = not assigned)",
                    &settings.organization_number},
          std::pair{"Give the cluster number (0 = not assigned)", &settings.cluster_number}})
        if (ask_number(prompt, *value, 10, *value, cluster_number_range) == input_escaped)
            return input_escaped;
    return 0;
}

int ask_netware_file_server(std::string& name) {
    return scr_input_field("NetWare file server name ", name, 40);
}

// Answers 0 when the name is settled, input_escaped, 1 when the system cannot tell its own name,
// or 3 when that name differs from the one given. On NetWare the name is assigned here; otherwise
// it must match what the system reports, capitals aside.
int ask_computer_name(bool netware) {
    qvini_qvserver& settings = server_settings();
    std::string name(field_text(settings.computer_name));
    // A name already in the settings skips the question. An answer of blanks is trimmed to nothing
    // and asked for again.
    while (name.empty()) {
        msg_print(netware ? "Assign a unique name for this computer (no spaces allowed)\n"
                          : "Give the NETBIOS computername of this server (check LANMAN.INI or "
                            "IBMLAN.INI)\n");
        if (scr_input_field("Computername ", name, 64) == input_escaped)
            return input_escaped;
        name = to_upper(trim(name));
    }
    if (!netware) {
        char reported[OS_COMPUTER_NAME_SIZE] = {};
        if (OS_get_my_computer_name(reported) != OS_OK)
            return 1;
        if (!equals_ignoring_case(reported, name)) {
            msg_print(format("The name is %s\n", reported));
            return 3;
        }
    } else {
        constexpr const char* config_sys = "C:\\CONFIG.SYS";
        if (config_sys_second_phase("A:", installer().drive, config_sys, "C:\\AUTOEXEC.BAT", false,
                                    {}, name) == 1) {
            msg_print(format("Added the following line to file %s:\n", config_sys));
        } else {
            msg_error(format("Failed to modify file %s.\n", config_sys));
            msg_print(format("Please add the following line to file %s:\n", config_sys));
        }
        // Completes the sentence of either branch above: the line that was added, or the one to
        // add by hand.
        msg_print(format("    SET RYCOMPUTER=%s\n", name.c_str()));
        msg_print("Please reboot this server after this installation.\n");
        // CONFIG.SYS takes effect at the next start of the system, so the variable is also set for
        // the present run. A failure here gives advice but does not end the step.
        if (!platform::set_environment_variable("RYCOMPUTER", name)) {
            msg_error("Setting of RYCOMPUTER failed.");
            msg_print("Please reboot this server and ");
            msg_print("retry this installation after reboot.\n");
        }
    }
    // Reached after the checks have passed, so an answer of 1 or 3 leaves the stored name
    // unchanged.
    set_field(settings.computer_name, name);
    OS_set_my_computer_name(name.c_str());
    return 0;
}

int ask_x400_configuration_drive(std::string& drive) {
    drive = "A:";
    if (scr_input_field("Give the drive for the X.400 Network Configuration file ", drive, 2) ==
        input_escaped)
        return input_escaped;
    // No backslash is added: \"A:\" gives \"A:copycnf.inp\", which is looked up in the current
    // folder of that drive.
    const std::string file = drive + "copycnf.inp";
    if (!platform::exists(file))
        return msg_error_answer(format("X.400 configuration file %s not found.", file.c_str()));
    return 0;
}

// Three characters leave room for \"A:\\\". The drive is not tried here, so the caller gets it as
// typed.
int ask_drive(const std::string& prompt, std::string& drive) {
    drive = "A:";
    return scr_input_field(prompt, drive, 3);
}

int ask_first_installation_confirmation() {
    const int answer =
        ask_yes_no("Is this the first Quillmarsh installation in this computer ", 'Y');
    if (answer == input_escaped)
        return input_escaped;
    if (answer == 1)
        return 0;
    return msg_error_answer("You probably gave the wrong disk drive for Quillmarsh.");
}

// Waits for one key and ignores which it was, so Esc goes on like any other.
void show_lan_manager_checklist() {
    for (const char* line :
         {"Check that:\n", " 1. LAN Manager SERVER is running.\n",
          " 2. You have logged in to LAN Manager with ", "administrator privileges.\n",
          " NOTE: you have to add the NET LOGON with administrator\n",
          "       privileges to the OS/2 startup command file.\n", "Press any key when ready.\n"})
        msg_print(line);
    scr_get_whole_key();
}

namespace {

struct country_row {
    std::int32_t code;
    const char* letters;
};

// Searched in both directions, so a code and its letters must each stay unique: the first matching
// row wins.
constexpr country_row countries[] = {
    {1, "US"},   {2, "CA"},   {7, "SU"},   {30, "GR"},  {31, "NL"},  {32, "BE"},  {33, "FR"},
    {34, "ES"},  {36, "HU"},  {37, "DD"},  {38, "YU"},  {39, "IT"},  {40, "RO"},  {41, "CH"},
    {42, "CS"},  {43, "AT"},  {44, "GB"},  {45, "DK"},  {46, "SE"},  {47, "NO"},  {48, "PL"},
    {49, "DE"},  {61, "AU"},  {90, "TR"},  {351, "PT"}, {352, "LU"}, {353, "IE"}, {354, "IS"},
    {355, "AL"}, {358, "FI"}, {359, "BG"},
};

}  // namespace

// 358 gives \"FI\"; a code without a row gives an empty string, which callers must expect.
std::string country_letters(std::int32_t dialling_code) {
    for (const country_row& row : countries)
        if (row.code == dialling_code)
            return row.letters;
    return {};
}

std::string locale_country_letters() {
    return country_letters(OS_get_countrycode());
}

// The reverse lookup ignores case, so \"fi\" gives 358. Letters without a row give 0, which no row
// uses as a code.
std::int32_t country_code_of(const std::string& letters) {
    for (const country_row& row : countries)
        if (equals_ignoring_case(row.letters, letters))
            return row.code;
    return 0;
}

}  // namespace qv::installer
