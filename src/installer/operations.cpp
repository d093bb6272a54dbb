#include "installer/operations.h"

#include <algorithm>

#include "base/text.h"
#include "common/console/messages.h"
#include "common/script/script.h"
#include "installer/first_installation.h"
#include "installer/products/fax.h"
#include "installer/server_checks.h"
#include "os/program_calls.h"
#include "platform/directory.h"

namespace qv::installer {
namespace {

using common::msg_error;
using common::msg_error_answer;

using hook = int (*)(inst_product, inst_mode);

int no_hook(inst_product, inst_mode) {
    return 0;
}

int forum_hook(inst_product code, inst_mode mode) {
    return dir_hook_forum_removal(code, 0, mode);
}

struct hook_row {
    inst_product code;
    hook run;
};

// Each product's own questions, notes and checks before its script.
constexpr hook_row hooks[] = {
    {product::mail, no_hook},
    {product::gammafax, hook_fax_gateway},
    {product::dunvik_fax, hook_fax_gateway},
    {product::x400_netconf, hook_x400_netconf_note},
    {product::x400, hook_x400_gateway},
    {product::memo, hook_memo_gateway},
    {product::forum_storage, hook_forum_storage_removal},
    {product::forum, forum_hook},
    {product::flow, no_hook},
    {product::library, no_hook},
    {product::free_text, no_hook},
    {product::calendar, no_hook},
    {product::department, no_hook},
    {product::enterprise_directory, hook_enterprise_directory},
    {product::forum_enterprise, hook_forum_enterprise},
    {product::remote, hook_remote_option},
    {product::upgrade_22, hook_upgrade_warning},
    {product::software_update, no_hook},
    {product::cleanup, hook_cleanup},
    {product::platform_pack, no_hook},
};

// The products whose script needs the server's own script first.
constexpr inst_product server_script_users[] = {
    product::mail,
    product::gammafax,
    product::dunvik_fax,
    product::x400,
    product::memo,
    product::forum_storage,
    product::forum,
    product::library,
    product::calendar,
    product::department,
    product::enterprise_directory,
    product::forum_enterprise,
    product::software_update,
};

}  // namespace

int run_script(const std::string& path, bool with_database_drive) {
    common::script_arguments arguments = {path, installer().drive};
    if (with_database_drive)
        arguments.emplace_back(field_text(server_settings().database_disk));
    return common::script_run(arguments) == 0 ? 0 : 1;
}

int do_product_scripts(inst_product code) {
    bool& server_script_done = installer().server_script_done;
    if (std::ranges::find(server_script_users, code) != std::end(server_script_users) &&
        !server_script_done) {
        // The servers' temporary sets and fetched attachments go into qv\tq, which the script
        // makes; made here first, it is for the owner alone, as the databases are.
        platform::create_directory(installer().drive + "\\qv\\tq", true);
        if (run_script("install/ryserver.inp") != 0)
            return 1;
        server_script_done = true;
    }
    if (code == product::software_update)
        return 0;
    return run_script("install/" + product_package_code(code) + ".inp");
}

int do_product_operations(inst_product code, inst_mode mode, const std::string& package_code) {
    const auto* row = std::ranges::find(hooks, code, &hook_row::code);
    if (row == std::end(hooks))
        return msg_error_answer("Unknown product in do_product_operations");
    if (const int result = row->run(code, mode); result != 0)
        return result;
    if (code == product::upgrade_22)
        return upgrade_from_22();
    if (code == product::software_update)
        return software_update();

    inst_choice& chosen = choice();
    if (mode == mode_install) {
        if (do_product_scripts(code) != 0)
            return 1;
        if (code == product::gammafax)
            fax_write_files(code);
        if (code == product::dunvik_fax) {
            chosen.fax_env_pending = true;
            chosen.fax_env_mode = 1;
            fax_write_files(code);
        }
        return 0;
    }
    run_script("install/" + package_code + ".rmv");
    if (code == product::dunvik_fax) {
        chosen.fax_env_pending = true;
        chosen.fax_env_mode = 0;
    }
    return 0;
}

os_rc register_suite_service() {
    static constexpr char dependencies[] = "LanmanWorkstation\0";
    const std::string program = format("%s\\qv\\rysvc.exe", installer().drive.c_str());
    return OS_create_service(suite_service, program.c_str(), dependencies, nullptr, nullptr);
}

int set_service_account(os_rc& last) {
    run_state& run = current_run();
    do {
        if (ask_logon_account() != 0)
            return -1;
        last = OS_change_service_config(suite_service, nullptr, nullptr, run.logon_user.c_str(),
                                        run.logon_password.c_str());
        // The password is the service's now; this program keeps no copy.
        std::fill(run.logon_password.begin(), run.logon_password.end(), '\0');
        run.logon_password.clear();
        if (last == OS_ERR_INVALID_ACCOUNT) {
            // Asked again empty, as a refused directory server's name is.
            msg_error(format("The service cannot log on as %s, osrc = %d.", run.logon_user.c_str(),
                             int(last)));
            run.logon_user.clear();
        }
    } while (last == OS_ERR_INVALID_ACCOUNT);
    return 0;
}

void set_router_server_disk() {
    common::qvini_qvserver& settings = server_settings();
    set_field(settings.router_server_disk,
              format("\\\\%s\\QVDISK\\",
                     std::string(field_text(settings.directory_computer_name)).c_str()));
}

}  // namespace qv::installer
