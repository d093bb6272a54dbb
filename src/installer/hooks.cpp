#include <algorithm>
#include <array>

#include "base/text.h"
#include "common/console/keys.h"
#include "common/console/line_editor.h"
#include "common/console/messages.h"
#include "common/console/screen.h"
#include "common/pack/tpack.h"
#include "installer/directory_steps.h"
#include "installer/operations.h"
#include "installer/products/fax.h"
#include "installer/products/prompts.h"
#include "installer/products/state.h"
#include "installer/server_checks.h"
#include "platform/file.h"
#include "platform/interpreter.h"
#include "platform/replace.h"

namespace qv::installer {
namespace {

using namespace common;

void print_all(std::initializer_list<std::string_view> lines) {
    for (const std::string_view line : lines)
        msg_print(line);
}

// The organisation units of an O/R address, in the words that ask for them.
constexpr const char* unit_ordinals[] = {"first", "second", "third", "fourth"};

// A closing question that only yes passes: 0 goes on, anything else (escape too) refuses with 1.
int go_on_if_yes(std::string_view question, char default_answer) {
    return ask_yes_no(question, default_answer) == 1 ? 0 : 1;
}

// The gateway's record on the MTA, made by the MTA's configuration program from a script.
int create_mta_record(const std::string& mta, const std::string& group) {
    if (const int rc = tdecrypt("install/plvvok.t", "plvvok2.inp", false, false, true); rc != 0)
        return rc;
    const std::string head = format(
        "select %s\ncreate -g\n%s\n%s\n", mta.c_str(),
        std::string(field_text(current_run().records.x400.gw_client_name)).c_str(), group.c_str());
    if (platform::write_whole_file("plvvok1.inp", head, platform::durability::cached) != OS_OK) {
        OS_delete_file("plvvok2.inp");
        return msg_error_answer("Cannot create file plvvok1.inp");
    }
    int status = 0;
    for (const char* line : {"copy plvvok1.inp+plvvok2.inp plvvok3.inp>nul",
                             "echo \"Quillmarsh X.400 Installation Log\" >plvvok3.log",
                             "vok <plvvok3.inp >>plvvok3.log"})
        status = platform::run_command_line(line);
    scr_clear();
    for (const char* file : {"plvvok1.inp", "plvvok2.inp", "plvvok3.inp", "plvvok3.log"})
        OS_delete_file(file);
    if (status != 0) {
        msg_error("Creating of VexaMail X.400 Gateway record on MTA failed.");
        msg_print("Please check that MTA is properly installed.\n");
        return 1;
    }
    msg_print("\n");
    msg_print("VexaMail X.400 Gateway record successfully created.\n");
    return 0;
}

// The gateway's unique name on the MTA: always "ry" here, or the administrator's.
void name_gateway(qvini_x400& x400, bool ask) {
    set_field(x400.gw_client_name, "ry");
    if (ask) {
        set_field(x400.gw_client_name, "");
        must(ask_until_given("Give a unique name for the gateway", x400.gw_client_name, 32));
    }
}

int x400_gateway() {
    qvini_x400& x400 = current_run().records.x400;
    msg_print("\n");
    msg_print("Creating VexaMail X.400 Gateway record ...\n");
    name_gateway(x400, false);
    std::string mta, group = "RYGATEGROUP";
    do
        ask_text("Give the name of the MTA", mta, 32);
    while (trim(mta).empty());
    do
        ask_text("Give the group name of the gateway", group, 12);
    while (trim(group).empty());
    if (const int rc = create_mta_record(mta, group); rc != 0)
        return rc;

    set_field(x400.transport_path, "!x400ua");
    must(ask_until_given("Give the transport path for the MTA", x400.transport_path, 40));
    do
        ask_field("Give the name of your country", x400.co, 3);
    while (field_text(x400.co).size() < 2);
    for (;;) {
        ask_field("Give the name of the ADMD you are going to use", x400.admd, 16);
        const std::string_view admd = field_text(x400.admd);
        if (!admd.starts_with('_') || admd.size() == 1)
            break;
    }
    ask_field("Give the name you are going to give to the PRMD", x400.prmd, 16);
    constexpr std::int32_t gateway_timeout = 60;
    x400.gw_timeout = gateway_timeout;

    msg_print("Give the name of your organization\n");
    scr_input_field("Name", x400.organization_name, 64);  // escape is taken as an answer
    const std::array<std::span<char>, 4> units = {x400.unit_1, x400.unit_2, x400.unit_3,
                                                  x400.unit_4};
    for (std::size_t unit = 0; unit < units.size(); ++unit) {
        msg_print(format("Give the name of the %s organization unit.\n", unit_ordinals[unit]));
        ask_field(format("Organization Unit %d", int(unit + 1)), units[unit], 32);
        if (field_text(units[unit]).empty())
            break;
    }
    return 0;
}

int x400_netconf_note() {
    print_all({"\n", "In enterprise level systems X.400 Network Configuration Tool\n",
               "must be installed in a server in the same department\n",
               "in which the master directory in the enterprise resides.\n", "\n",
               "For more details see:\n",
               "    VexaMail X.400 Gateway for OS/2 Installation Guide and\n",
               "    Quillmarsh Administrator's Guide\n"});
    return go_on_if_yes("Do you want to continue installing (Y/N)?", 'N');
}

// The replicator's mail computer, which must be a VexaMail server of the directory.
void ask_mail_computer(std::string& computer) {
    for (;;) {
        ask_text("Give the name of the mail computer for the replicator", computer, 16);
        computer = to_upper(trim(computer));
        bool found = false;
        int count = 0;
        if (dir_find_servers_with_service(computer, word1::mail, 0, found, count) != 0)
            continue;
        if (found)
            return;
        msg_error(
            format("Quillmarsh server %s does not have VexaMail services.", computer.c_str()));
    }
}

void ask_master_node() {
    qvini_directory& directory = current_run().records.directory;
    msg_print("Give information about the master node of this enterprise.\n");
    print_all({"\n", "Note!\n",
               "It is recommended that all directory nodes (master and all slaves)\n",
               "in one Quillmarsh enterprise have the same organization name.\n",
               "You may use different organization names in one Quillmarsh enterprise,\n",
               "if you have only PLV servers and/or Windows NT servers as directory\n",
               "nodes in your Quillmarsh enterprise.",
               "If you have any OS/2 server or if you are going to install an OS/2\n",
               "server as a directory node in your Quillmarsh enterprise, then you\n",
               "must use the same organization name in all directory nodes.", "\n"});
    set_field(directory.root_org_name, current_run().directory.organisation);
    msg_print("Give the organization name of the master node\n");
    ask_field("", directory.root_org_name, 32);
    msg_print("Give the names of the organization units of the master node.\n");
    const std::array<std::span<char>, 4> units = {directory.root_unit_1, directory.root_unit_2,
                                                  directory.root_unit_3, directory.root_unit_4};
    for (std::size_t unit = 0; unit < units.size(); ++unit) {
        msg_print(format("Give the %s organization unit\n", unit_ordinals[unit]));
        ask_field("", units[unit], 32);
        if (field_text(units[unit]).empty())
            break;
    }
}

void ask_replication_periods() {
    qvini_directory& directory = current_run().records.directory;
    constexpr int interval_width = 4;
    for (auto [prompt, interval] : {std::pair{"Give replication send interval (minutes)",
                                              &directory.replication_send_interval},
                                    std::pair{"Give replication retry interval (minutes)",
                                              &directory.replication_retry_interval},
                                    std::pair{"Give replication receive interval (minutes)",
                                              &directory.replication_receive_interval}})
        *interval = number(prompt, *interval, interval_width, digits_of(interval_width));
    constexpr std::int32_t most_periods = 4;
    directory.nbr_of_replication_periods =
        std::min(number("Give number of replication periods (max 4)",
                        directory.nbr_of_replication_periods, 1, digits_of(1)),
                 most_periods);
    for (int period = 0; period < directory.nbr_of_replication_periods; ++period) {
        qvini_period& times = directory.replication_periods[period];
        if (period == 0) {
            constexpr std::uint8_t first_start = 2, first_end = 23;
            times.start = {first_start, 0};
            times.end = {first_end, 0};
        }
        for (auto [form, time] : {std::pair{"Replication period %d starting time", &times.start},
                                  std::pair{"Replication period %d ending time", &times.end}}) {
            char text[OS_TIME_TEXT_SIZE + 2] = {};
            OS_time_to_str(time, text);
            std::string answer = text;
            ask_text(format(form, period + 1), answer, 7);
            OS_str_to_time(answer.c_str(), time);
        }
    }
}

int enterprise_directory() {
    qvini_directory& directory = current_run().records.directory;
    msg_print("\n");
    msg_print("Is this department slave node (S) or master node (M) in this enterprise?\n");
    const bool slave = letter("Slave (S) or Master (M)", 'S', "SM") == 'S';
    directory.directory_node_type =
        slave ? directory_level::enterprise_slave : directory_level::enterprise_master;
    for (;;) {
        ask_field("Give the node name of this node", directory.node_name, 8);
        if (is_valid_node_name(field_text(directory.node_name)))
            break;
        msg_error("The given node name is erroneous.\n");
        print_all({"The node name must be between 3 to 8 characters in length.\n",
                   "Uppercase letters from A to Z and numbers from 0 to 9 can be\n",
                   "used in the node name. The first character must be a letter.\n",
                   "No spaces are allowed.\n"});
    }
    msg_print("Give the description of this node\n");
    ask_field("", directory.remark, 74);
    msg_print("Give the location of this node\n");
    ask_field("", directory.location, 74);
    if (slave)
        ask_master_node();
    ask_replication_periods();
    std::string computer(field_text(directory.replication_mailbox_computer));
    ask_mail_computer(computer);
    set_field(directory.replication_mailbox_computer, computer);
    return 0;
}

int memo_gateway() {
    qvini_memo& memo = current_run().records.memo;
    memo.outgoing_ascii_conv =
        yes("Do you want to convert outgoing ASCII text to 7 bit ASCII (Y/N) ", 'Y') ? 1 : 0;
    memo.incoming_ascii_conv =
        yes("Do you want to convert incoming ASCII text to 7 bit ASCII (Y/N) ", 'Y') ? 1 : 0;
    memo.line_length = number("Give the length of message line", memo.line_length, 3, digits_of(3));
    std::string in(1, memo.session_shortnames[0]), out = "O";
    if (in[0] == '\0')
        in.clear();
    ask_text("Give the session shortname for the MEMO_IN", in, 1);
    ask_text("Give the session shortname for the MEMO_OUT", out, 1);
    set_field(memo.session_shortnames,
              std::string(1, in.empty() ? ' ' : in[0]) + (out.empty() ? ' ' : out[0]));
    msg_print("Give the name of this Memo gateway\n");
    std::string name;
    ask_text("", name, 75);
    current_run().memo_gateway_name = memo_gateway_name(name);
    print_all({"\n", "After completing the installation add the following\n",
               "two lines to STARTUP.CMD (X: stands for the drive\n",
               "in which Korvel has been installed):\n", "\n",
               "START \"MEMO_IN\" X:\\WLIX\\BIN\\KORVEL.EXE\n",
               "             X:\\WLIX\\CONF\\RYMEMO.CFG I \\PIPE\\QV3270_I\n", "\n",
               "START \"MEMO_OUT\" X:\\WLIX\\BIN\\KORVEL.EXE\n",
               "             X:\\WLIX\\CONF\\RYMEMO.CFG O \\PIPE\\QV3270_O\n", "\n"});
    return go_on_if_yes("Do you want to continue installing (Y/N)?", 'Y');
}

int ask_line_settings(const std::string& port, std::string& line) {
    std::string speed = "9600";
    ask_text("Line speed", speed, 5);
    const char data_bits = letter("Data bits (7/8)", '7', "78");
    const char parity = letter("Parity (None/Even/Odd)", data_bits == '8' ? 'N' : 'E', "NEO");
    const char stop_bits = letter("Stop bits (1/2)", '1', "12");
    line = format("%s:%s,%c,%c,%c", port.c_str(), std::string(trim(speed)).c_str(), parity,
                  data_bits, stop_bits);
    return 0;
}

int remote_option() {
    qvini_remote& remote = current_run().records.remote;
    msg_print("Give the name of the user who will use remote option\n");
    if (scr_input_field("", remote.admin_user_name, 20) == input_escaped)
        return input_escaped;
    // The rest only fills the record; the hook's answer is that of the user's name.
    dialog([&] {
        remote.shell =
            number("Give shell type (0-base, 1-extended)", remote.shell, 1, digits_of(1));
        std::size_t lines = 0;
        constexpr int ports = 10;
        for (int number = 1; number <= ports && lines < std::size(remote.mode); ++number) {
            const std::string port = format("COM%d", number);
            platform::file device;
            if (device.open(port, {.access = platform::rights::read_write}) != OS_OK ||
                !device.is_device())
                continue;
            device.close();
            if (!yes(format("Do you want to use %s", port.c_str()), 'Y'))
                continue;
            std::string line;
            ask_line_settings(port, line);
            set_field(remote.mode[lines++], line);
        }
        if (lines == 0)
            msg_error("No com ports !");
        return 0;
    });
    return 0;
}

}  // namespace

bool is_valid_node_name(std::string_view name) {
    constexpr std::size_t shortest = 3, longest = 8;
    const auto upper_or_digit = [](char c) { return (c >= 'A' && c <= 'Z') || is_digit(c); };
    return name.size() >= shortest && name.size() <= longest && name[0] >= 'A' && name[0] <= 'Z' &&
           std::ranges::all_of(name, upper_or_digit);
}

std::string memo_gateway_name(std::string_view answer) {
    constexpr std::size_t longest = 75;
    std::string name = to_upper(answer);
    if (name.empty())
        return name;
    const std::size_t end = std::min(name.find(' '), name.size());
    if (end > 0 && name[end - 1] != '.' && end < longest) {
        name.resize(end);
        name += '.';
    }
    return name;
}

void show_remote_workstation_note(inst_product code) {
    const std::string service = code == product::mail_workstation ? "VexaMail" : "VexaForum";
    print_all({"\n"});
    msg_print(service + " Remote Workstation is installed from an\n");
    print_all({"installation diskette of its own and it is not\n",
               "included in the Quillmarsh Server Platform Pack.\n"});
    msg_print("To install " + service + " Remote Workstation:\n");
    print_all({"  - exit this installation program\n"});
    msg_print("  - insert the " + service + " Remote Workstation installation\n");
    print_all({"    diskette to drive A:\n", "  - change to diskette drive A:\n",
               "  - give command: install\n", "\n", "Press any key to return to the main menu.\n"});
    scr_get_whole_key();
}

int hook_x400_gateway(inst_product, inst_mode mode) {
    return mode == mode_install ? dialog(x400_gateway) : 0;
}

int hook_x400_netconf_note(inst_product, inst_mode mode) {
    return mode == mode_install ? dialog(x400_netconf_note) : 0;
}

int hook_memo_gateway(inst_product, inst_mode mode) {
    return mode == mode_install ? dialog(memo_gateway) : 0;
}

int hook_forum_storage_removal(inst_product, inst_mode mode) {
    if (mode != mode_remove)
        return 0;
    print_all({"\n", "Before removing VexaForum from a department,\n",
               "see Quillmarsh Installation Guide for more\n",
               "information. If VexaForum Enterprise option\n",
               "has been installed, remove it first.\n\n"});
    return go_on_if_yes("Do you want to continue removing (Y/N)?", 'N');
}

int hook_enterprise_directory(inst_product, inst_mode mode) {
    return mode == mode_install ? dialog(enterprise_directory) : 0;
}

int hook_forum_enterprise(inst_product, inst_mode mode) {
    if (mode == mode_install)
        return dialog([] {
            ask_mail_computer(current_run().replicator_mail_computer);
            return 0;
        });
    print_all({"\n", "Before removing VexaForum Enterprise from\n",
               "department, see Quillmarsh Installation Guide and\n",
               "Administrator's Guide for more information about\n",
               "disconnecting forum replicator.\n\n", "\n"});
    const int answer = ask_yes_no("Do you want to continue removing (Y/N)?", 'N');
    return answer == 1 ? 0 : answer == input_escaped ? input_escaped : 1;
}

int hook_remote_option(inst_product, inst_mode mode) {
    return mode == mode_install ? remote_option() : 0;
}

int hook_cleanup(inst_product, inst_mode) {
    print_all({"\n", "Cleaning of Quillmarsh software will remove all\n",
               "files that are not installed with qv install.\n", "\n",
               "To be able to install new services after this cleaning\n",
               "please add the Quillmarsh Platform Pack again\n", "and give command qv install.\n",
               "\n"});
    return go_on_if_yes("Do you want to continue cleaning (Y/N)?", 'Y');
}

int hook_upgrade_warning(inst_product, inst_mode) {
    print_all({"\n", "Your Quillmarsh server is upgraded from 2.2.\n",
               "Please make sure that you have a valid backup of\n",
               "your Quillmarsh database and software before starting\n", "this upgrade.\n", "\n"});
    return go_on_if_yes("Do you want to continue upgrading (Y/N)?", 'N');
}

int hook_fax_gateway(inst_product code, inst_mode mode) {
    return mode == mode_install ? fax_gateway_dialogs(code) : 0;
}

}  // namespace qv::installer
