#include "installer/run.h"

#include <quillmarsh/commo.h>

#include "base/text.h"
#include "common/console/line_editor.h"
#include "common/console/messages.h"
#include "common/environment/network.h"
#include "common/environment/startup_steps.h"
#include "common/script/script.h"
#include "installer/directory/connection.h"
#include "installer/directory_steps.h"
#include "installer/first_installation.h"
#include "installer/operations.h"
#include "installer/products/defaults.h"
#include "installer/products/prompts.h"
#include "installer/products/settings.h"
#include "installer/run_journal.h"
#include "installer/server_checks.h"
#include "installer/service_databases.h"
#include "installer/startup/startup_files.h"
#include "os/program_calls.h"
#include "platform/directory.h"

namespace qv::installer {
namespace {

using namespace common;

constexpr std::uint32_t first_installation_space = 3072000;
constexpr std::uint32_t later_run_space = 1024000;
constexpr const char* autoexec_bat = "C:\\AUTOEXEC.BAT";

// Between the beginning of a run and its commit, what a failure puts back.
run_journal this_run_journal;

// Once nothing is left that can fail, the run's changes stay whatever follows.
void commit_run() {
    this_run_journal.commit();
    tamrend_end_run(true);
}

struct run_context {
    inst_choice& chosen;
    run_state& run;
    std::uint32_t w1() const { return chosen.words.word_1; }
    std::uint32_t w2() const { return chosen.words.word_2; }
};

bool needs_space(const run_context& c) {
    if (c.chosen.mode == mode_remove || c.chosen.product == product::x400_config_update)
        return false;
    constexpr std::uint32_t word_1_bits =
        word1::applications | word1::directory | word1::forum_storage;
    constexpr std::uint32_t word_2_bits =
        word2::mail_links | word2::forum_enterprise | word2::free_text | word2::remote;
    return (c.w1() & word_1_bits) != 0 || (c.w2() & word_2_bits) != 0;
}

int check_free_space(const run_context& c) {
    if (!needs_space(c))
        return 0;
    const std::string& drive = installer().drive;
    OS_set_current_disk(drive.c_str());
    const std::uint32_t free = OS_get_free_disk_space();
    const std::uint32_t required =
        c.run.first_installation ? first_installation_space : later_run_space;
    if (free >= required)
        return 0;
    return msg_error_answer(format("Not enough disk space in %s - required %ldkB, left %ldkB",
                                   drive.c_str(), long(required >> 10), long(free >> 10)));
}

// The product's databases, and a new directory with them on a first installation.
int create_databases(const run_context& c) {
    constexpr std::uint32_t service_bits = word1::any_database;
    if (!(c.w1() & service_bits))
        return 0;
    constexpr qvini_section_mask services = qvini_section::mail | qvini_section::library |
                                            qvini_section::calendar | qvini_section::forum |
                                            qvini_section::storage;
    if (c.w1() == word1::directory && (c.run.installed_sections & services) != 0)
        return 0;
    if ((c.w1() & word1::forum_storage) && dir_create_storage_queues() != 0)
        return 1;
    if (!c.run.create_databases)
        return 0;
    if (dir_create_service_databases() != 0)
        return 1;
    if (c.run.first_installation && (c.w1() & word1::directory))
        return dir_step_initialise();
    return 0;
}

int confirm_database_removal(const run_context& c) {
    constexpr std::uint32_t with_database = word1::databases;
    if (c.w1() == word1::directory) {
        msg_print("If the Department Option you are removing now is the last\n");
        msg_print("service in this server the Quillmarsh directory database is\n");
        msg_print("also deleted.\n");
    } else if ((c.w1() & with_database) || (c.w2() & word2::free_text)) {
        const char* name = (c.w1() & word1::library)         ? "VexaLibrary"
                           : (c.w1() & word1::forum)         ? "VexaForum"
                           : (c.w1() & word1::forum_storage) ? "VexaForum Storage"
                           : (c.w1() & word1::mail)          ? "VexaMail"
                           : (c.w1() & word1::calendar)      ? "VexaCalendar"
                                                             : "Free Text Search";
        msg_print(format("Removing will delete the database of %s.\n", name));
    } else {
        return 0;
    }
    if (ask_yes_no("Remove anyway (Y/N)", 'Y') == 1)
        return 0;
    msg_print("Removing canceled.\n");
    return -1;
}

// The directory closed whole, with the local directory server stopped: until then the run's changes
// to it may still be lost, and nothing that cannot be put back is done.
bool directory_closed_whole() {
    dir_close_connection(true);
    return !tamrend_database_restored();
}

void remove_everything() {
    for (const char* line :
         {"\n", "After this removal there are no Quillmarsh services\n",
          "available in this server.\n", "\n", "If you answer Y to the following question, then\n",
          "  - all Quillmarsh software and database files are deleted\n", "    from this server\n",
          "  - if you want to reinstall Quillmarsh services to this\n",
          "    server, you first have to install the Quillmarsh Server\n", "    Platform Pack\n",
          "If you answer N to the following question, then\n",
          "  - all Quillmarsh database files are deleted\n",
          "  - you do not have any Quillmarsh services available\n",
          "  - you can reinstall any Quillmarsh service to this server with\n",
          "    qv install and the installation program is then installing\n",
          "    the first service to this server\n"})
        msg_print(line);
    const bool everything =
        ask_yes_no("Do you want to remove all Quillmarsh files from this server (Y/N) ", 'N') == 1;
    if (everything) {
        autoexec_bat_step(installer().drive, autoexec_bat);
        sf_remove_suite_blocks(autoexec_bat);
        run_script("install/remdb.inp");
        run_script("install/remall.inp", false);
        msg_print("Please remove the remaining files in qv-directory manually.\n");
        msg_print("After that you can remove the qv-directory.\n");
        return;
    }
    OS_delete_file("qv.ini");
    run_script("install/remdb.inp");
    msg_print("All Quillmarsh services removed.\n");
}

int remove_product(const run_context& c) {
    merge_installed_values();
    if (const int result =
            do_product_operations(c.chosen.product, mode_remove, c.chosen.package_code);
        result != 0)
        return result;
    bool last_service = false, directory_only = false;
    if (dir_step_modify_removal(last_service, directory_only) != 0)
        return 1;
    // What goes for good goes last: a failure before it puts the directory and qv.ini back.
    if (!directory_closed_whole())
        return 1;
    if (last_service) {
        if (const os_rc deleted = OS_delete_service(suite_service);
            deleted != OS_OK && deleted != OS_ERR_NO_SUCH_SERVICE)
            return msg_error_answer(format("The service %s could not be deleted, osrc = %d.",
                                           suite_service, int(deleted)));
        commit_run();
        if ((c.w1() & word1::databases) && dir_delete_service_databases() != 0)
            return 1;
        remove_everything();
        return 0;
    }
    if (drop_product_section() != 0)
        return 1;
    commit_run();
    if ((c.w1() & word1::databases) && dir_delete_service_databases() != 0)
        return 1;
    install_log_result("Removed");
    return 0;
}

bool on_netware() {
    return network_software_type == network_software::netware;
}

int network_step(const run_context& c) {
    const qvini_qvserver& settings = c.run.records.qvserver;
    const std::string router_server_disk(field_text(settings.router_server_disk));
    if (!on_netware()) {
        if (!field_text(settings.directory_computer_name).empty() && router_server_disk.empty() &&
            (c.w1() == word1::mail || is_mail_gateway(c.w2())))
            c.run.advice_kind = advice::join_directory;
        return 0;
    }
    if (!router_server_disk.empty() || !((c.w1() & word1::mail) || is_mail_gateway(c.w2())))
        return 0;
    if (ask_netware_file_server(c.run.netware_file_server) == input_escaped)
        return input_escaped;
    if (write_netware_setup_files(c.run.logon_user, c.run.logon_password, c.run.netware_file_server,
                                  router_server_disk) != 0)
        return 1;
    c.run.advice_kind = advice::join_directory;
    return 0;
}

// What a server that joins another server's directory needs there, on a LAN Manager network.
void print_join_advice(const run_context& c) {
    const std::string directory_server(field_text(c.run.records.qvserver.directory_computer_name));
    if (c.run.directory.level == directory_level::workgroup) {
        msg_print("\n");
        msg_print(format("Before you continue, do the following in the server %s:\n",
                         directory_server.c_str()));
        msg_print("- Create a user group called RYGROUP using User Manager\n");
        msg_print("- Share the \\qv directory as a resource called QVDISK\n");
        msg_print("- Give RYGROUP access rights to QVDISK\n");
    }
    msg_print("\n");
    msg_print("Please do the following:\n");
    msg_print("- Add the name of the Windows NT user account which\n");
    msg_print("  Quillmarsh service is logged in on when it is run to\n");
    msg_print(format("  RYGROUP in directory server %s\n", directory_server.c_str()));
}

void print_advice(const run_context& c) {
    const bool advised = c.w1() == word1::directory || c.w1() == word1::mail ||
                         is_mail_gateway(c.w2()) || c.w2() == word2::enterprise_directory ||
                         c.w2() == word2::forum_enterprise;
    if (!advised || c.run.advice_kind == advice::none)
        return;
    if (c.run.advice_kind == advice::join_directory &&
        field_text(c.run.installed.qvserver.router_server_disk).empty()) {
        if (on_netware())
            show_netware_advice(c.run.netware_file_server);
        else
            print_join_advice(c);
    }
    const auto restart = [](const char* service) {
        msg_print(format("- Restart all other Quillmarsh servers with %s ", service));
        msg_print("with commands:\n");
        msg_print("      qv stop all\n");
        msg_print("      qv start\n");
    };
    if (c.w2() & word2::mail_links)
        restart("VexaMail");
    if (c.w2() & word2::forum_enterprise)
        restart("VexaForum");
    if (c.run.advice_kind == advice::department_server && c.chosen.product == product::department) {
        OS_create_dir("lq");
        msg_print("\n");
        msg_print("Please do the following (in the presented order):\n");
        msg_print("- Check that the Windows NT Server service is running.\n");
        msg_print("- Create a user group called RYGROUP using User Manager\n");
        msg_print(format("- Share the %s\\qv directory as a resource called QVDISK\n",
                         installer().drive.c_str()));
        msg_print("- Give RYGROUP access rights to QVDISK\n");
    }
}

int install_product(const run_context& c) {
    if (!c.run.first_installation && create_databases(c) != 0)
        return 1;
    if (const int result = network_step(c); result != 0)
        return result;
    if (const int result =
            do_product_operations(c.chosen.product, mode_install, c.chosen.package_code);
        result != 0)
        return result;
    // A service that an earlier run registered stays with the products that use it; one that
    // this run registers goes again when the run fails, also when its registration answered a
    // failure after the service database had it.
    int existed = 0;
    OS_service_exists(suite_service, &existed);
    const os_rc registered = register_suite_service();
    c.run.service_registered = existed == 0;
    if (registered != OS_OK && registered != OS_ERR_SERVICE_EXISTS)
        return msg_error_answer(format("The service %s could not be registered, osrc = %d.",
                                       suite_service, int(registered)));

    const qvini_qvserver& settings = c.run.records.qvserver;
    os_rc account = OS_OK;
    if ((c.w1() == word1::mail || is_mail_gateway(c.w2())) &&
        (!field_text(settings.directory_computer_name).empty() ||
         !field_text(settings.router_server_disk).empty())) {
        if (set_service_account(account) != 0)
            return -1;
        set_router_server_disk();
    }
    const bool directory_here = field_text(settings.directory_computer_name).empty();
    const bool new_server = field_text(settings.computer_id).empty();
    int result = account == OS_OK ? 0 : 1;
    if (!(c.run.first_installation && directory_here) || c.w2() == word2::remote)
        result = dir_step_modify();
    if (result != 0)
        return result;
    c.run.joined_directory = !directory_here && new_server;
    if (c.run.first_installation)
        c.run.records.qvserver.installed = today();
    // Without its qv.ini the server would take the next run for its first installation.
    if (update_product_sections() != 0)
        return 1;
    print_advice(c);
    install_log_result("Installed");
    return 0;
}

int update_x400_configuration() {
    const std::string script = format("%s\\copycnf.inp", "A:");
    if (!platform::exists(script)) {
        msg_error(format("Cannot find file %s.", script.c_str()));
        msg_print("Unable to update the X.400 configuration.\n");
        return 1;
    }
    merge_installed_values();
    if (common::script_run({script, "A:", installer().drive}) != 0)
        return 1;
    if (update_x400_section() != 0)
        return 1;
    install_log_result("Installed");
    return 0;
}

}  // namespace

int install_network_step() {
    return network_step({choice(), current_run()});
}

void install_print_advice() {
    print_advice({choice(), current_run()});
}

bool product_present(inst_mode mode) {
    const run_state& run = current_run();
    const qvini_section_mask m = run.installed_sections;
    const auto [w1, w2] = choice().words;
    if ((w1 == 0 && w2 == 0) || w1 == word1::flow ||
        ((m & qvini_section::qvserver) && w1 == word1::directory))
        return mode == mode_remove;
    struct presence {
        qvini_section_mask section;
        int word;
        std::uint32_t bits;
    };
    constexpr presence rows[] = {
        {qvini_section::mail, 1, word1::mail},
        {qvini_section::calendar, 1, word1::calendar},
        {qvini_section::library, 1, word1::library},
        {qvini_section::forum, 1, word1::forum},
        {qvini_section::memo, 2, word2::memo},
        {qvini_section::fax, 2, word2::fax},
        {qvini_section::x400, 2, word2::x400},
        {qvini_section::freetext, 2, word2::free_text},
        {qvini_section::remote, 2, word2::remote},
        {qvini_section::directory, 2, word2::enterprise_directory},
    };
    for (const presence& row : rows)
        if ((m & row.section) && (row.word == 1 ? w1 : w2) == row.bits)
            return true;
    if (w1 == word1::x400_netconf)
        return (m & qvini_section::netconf) != 0;
    return ((m & qvini_section::storage) && w1 == word1::forum_storage) ||
           ((m & qvini_section::forum_replicator) && w2 == word2::forum_enterprise);
}

void install_log_result(const char* verb) {
    const std::string text = format("%s %s", verb, product_name(choice().product).c_str());
    log_entry("qv.log", LOG_CLASS_INFO, text.c_str(), nullptr);
}

int install_run_whole() {
    if (!run_journal::recover())
        return msg_error_answer("The last run did not end, and what it changed cannot be put "
                                "back while the directory database is in use.");
    run_journal& journal = this_run_journal;
    if (const os_rc kept = journal.begin(); kept != OS_OK)
        return msg_error_answer(format("Unable to keep a copy of %s, osrc = %d.",
                                       installed_qvini_path().c_str(), int(kept)));
    inst_choice& chosen = choice();
    const bool fax_env_pending = chosen.fax_env_pending;
    const int fax_env_mode = chosen.fax_env_mode;

    int result = install_run();
    dir_close_connection(true);
    if (result == 0 && tamrend_database_restored())
        result = 1;
    if (result == 0) {
        journal.commit();
        tamrend_end_run(true);
        return 0;
    }
    // The directory first, then qv.ini, which names what the directory holds.
    const int directory_back = tamrend_end_run(false);
    const os_rc qvini_back = journal.undo();
    if (directory_back != 0 || qvini_back != OS_OK)
        msg_error(
            format("The changes of this run could not all be undone, osrc = %d.", int(qvini_back)));
    // What another server's directory got; its cluster's other changes stay.
    if (current_run().joined_directory && dir_undo_join() != 0)
        msg_error("The new server could not be taken out of the directory again.");
    if (current_run().service_registered)
        OS_delete_service(suite_service);
    chosen.fax_env_pending = fax_env_pending;
    chosen.fax_env_mode = fax_env_mode;
    return result;
}

int install_run() {
    reset_run();
    const run_context c{choice(), current_run()};
    dir_begin_run(c.run.records.qvserver, false);

    if (c.chosen.mode == mode_install && check_installation_settings() != 0)
        return 1;
    if (read_product_defaults() != 0)
        return 1;
    switch (read_installed_qvini()) {
    case 0: break;
    case installed_missing: c.run.first_installation = true; break;
    default: return 1;
    }
    if (const int result = check_free_space(c); result != 0)
        return result;

    if (c.run.first_installation) {
        if (c.chosen.mode == mode_remove)
            return msg_error_answer(
                "No Quillmarsh services installed, unable to remove or update.");
        msg_print("This is the first Quillmarsh installation in this server.\n");
        if (const int result = first_installation_dialogs(); result != 0)
            return result;
        network_startup_step(network_software::lan_manager, installer().drive);
    } else {
        if (check_installed_release(c.chosen.product) != 0)
            return 1;
        later_run_level();
        if (c.chosen.mode == mode_install && product_present(mode_install)) {
            msg_error("Already installed.");
            if (ask_yes_no("Install anyway (Y/N)", 'N') != 1)
                return -1;
            c.run.create_databases = false;
        }
        if (c.chosen.mode == mode_remove && !product_present(mode_remove))
            return msg_error_answer("Not installed. Unable to remove.", -1);
        merge_installed_values();
    }

    if (c.chosen.mode == mode_install && c.run.first_installation && create_databases(c) != 0)
        return 1;
    if (c.chosen.mode == mode_remove)
        if (const int result = confirm_database_removal(c); result != 0)
            return result;
    if (const int result = dir_open_connection(); result != 0)
        return result;
    if (!c.run.first_installation && dir_read_cluster_and_server() != 0)
        return 1;
    if (!(c.run.first_installation && !c.run.department_level &&
          c.chosen.product == product::forum_storage) &&
        do_product_checkings(c.chosen.product, c.chosen.mode) != 0)
        return 1;

    if (c.chosen.product == product::x400_config_update)
        return update_x400_configuration();
    return c.chosen.mode == mode_remove ? remove_product(c) : install_product(c);
}

}  // namespace qv::installer
