#include "common/environment/network.h"

#include <utility>

#include "base/status.h"
#include "base/text.h"
#include "common/console/line_editor.h"
#include "common/console/messages.h"
#include "platform/environment.h"
#include "platform/path.h"
#include "platform/text_file.h"

namespace qv::common {
namespace {

constexpr const char* command_file_drive = "C:";
constexpr std::size_t longest_file_name = 8;

bool communication_started = false;

std::string setup_commands(const char* server, const char* name) {
    const char* drive = command_file_drive;
    return format("@IF EXIST \\\\%s\\SYS\\QV GOTO LQ\n", server) +
           format("@MD \\\\%s\\SYS\\QV\n", server) +
           "@ECHO Please adjust the trustee rights of the \\SYS\\QV directory for the\n" +
           format("@ECHO VOZAROVEVIV group in the %s server and restart this command file!\n",
                  server) +
           "@GOTO END\n"
           ":LQ\n" +
           format("@IF EXIST \\\\%s\\SYS\\QV\\LQ GOTO OVER\n", server) +
           format("@MD \\\\%s\\SYS\\QV\\LQ\n", server) + ":OVER\n" +
           format("@COPY %s\\QV\\%s.LOG \\\\%s\\SYS\\QV\\*.*\n", drive, name, server) +
           format("@COPY %s\\QV\\%s.USR \\\\%s\\SYS\\QV\\*.*\n", drive, name, server) +
           format("MAKEUSER \\\\%s\\SYS\\QV\\%s.USR\n", server, name) +
           format("@TYPE \\\\%s\\SYS\\QV\\%s.RPT\n", server, name) +
           format("@DEL \\\\%s\\SYS\\QV\\%s.USR\n", server, name) +
           format("@DEL \\\\%s\\SYS\\QV\\%s.LOG\n", server, name) +
           format("@DEL \\\\%s\\SYS\\QV\\%s.RPT\n", server, name) + ":END\n";
}

std::string user_definition(const char* user, const char* password, const char* name) {
    return format("#LOGIN_SCRIPT SYS:\\QV\\%s.LOG\n", name) +
           format("#CREATE %s;%s;%s;VOZAROVEVIV;\n", user, user, password) + "#CLEAR\n";
}

os_rc write_file(const std::string& path, const std::string& text, bool owner_only) {
    platform::replacement file;
    QV_TRY(file.begin(path, owner_only));
    QV_TRY(file.content().write(text_bytes(platform::with_crlf(text))));
    return file.commit(platform::durability::on_disk);
}

}  // namespace

network_software network_software_type = network_software::lan_manager;

int ask_network_software(network_software& type) {
    constexpr int answer_width = 2;
    for (;;) {
        std::string answer = platform::environment_variable("RYCOMPUTER") ? "1" : "0";
        QV_TRY(scr_input_field(
            "Which network software do you have (0=LanManager/LAN Server, 1=NetWare) ", answer,
            answer_width));
        const auto chosen = network_software(leading_number(answer).value_or(0));
        if (chosen == network_software::lan_manager || chosen == network_software::netware) {
            type = chosen;
            return 0;
        }
    }
}

void comm_init_once() {
    if (network_software_type == network_software::netware &&
        !std::exchange(communication_started, true))
        COMM_init();
}

int write_netware_setup_files(const std::string& user, const std::string& password,
                              const std::string& file_server, const std::string& drive) {
    const std::string directory = std::string(command_file_drive) + "\\qv\\";
    const std::string name = user.substr(0, longest_file_name);

    // A name that is no file name would put the files, and the password, somewhere else or
    // nowhere, and would give setnovel.cmd commands for files that are not there.
    if (!platform::is_valid_name(name))
        return msg_error_answer(
            format("Could not create %s\n", (directory + name + ".USR").c_str()));

    const std::string commands = directory + "setnovel.cmd";
    if (write_file(commands, setup_commands(file_server.c_str(), name.c_str()), false) != OS_OK)
        return msg_error_answer(format("Could not create %s.", commands.c_str()));

    const struct {
        std::string path, text;
        bool owner_only;
    } user_files[] = {
        {directory + name + ".USR", user_definition(user.c_str(), password.c_str(), name.c_str()),
         true},
        {directory + name + ".LOG",
         format("MAP %s=%s\\SYS:\\QV\n", drive.c_str(), file_server.c_str()), false},
    };
    for (const auto& file : user_files) {
        if (write_file(file.path, file.text, file.owner_only) != OS_OK)
            return msg_error_answer(format("Could not create %s\n", file.path.c_str()));
    }
    return 0;
}

void show_netware_advice(const std::string& file_server) {
    msg_print("After this installation:\n");
    msg_print(
        format("- log into the NetWare file server %s as a supervisor\n", file_server.c_str()));
    msg_print(
        format("  and execute the SETNOVEL.CMD command file in %s\\QV\n", command_file_drive));
    msg_print("- reboot this computer\n");
}

}  // namespace qv::common
