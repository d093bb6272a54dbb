// What is done for a product besides the common steps of a run: its dependency checks against the
// other servers, its hook, and its install or removal scripts.
#pragma once

#include <string>

#include <quillmarsh/os.h>

#include "installer/products/products.h"
#include "installer/products/state.h"

namespace qv::installer {

// 0 passed, 1 refused after the messages.
int do_product_checkings(inst_product code, inst_mode mode);

// The hook, then the scripts and the product's files: 0 or the failure.
int do_product_operations(inst_product code, inst_mode mode, const std::string& package_code);

// install/ryserver.inp once in the program for the products that need it, then the product's own
// script; 0, or 1 when one failed.
int do_product_scripts(inst_product code);

// Runs a script with the installation drive and the database drive: 0 or 1.
int run_script(const std::string& path, bool with_database_drive = true);

// The hooks, each (product, mode): 0 go on, -1 escaped, 1 refused or failed.
int hook_x400_gateway(inst_product code, inst_mode mode);
int hook_x400_netconf_note(inst_product code, inst_mode mode);
int hook_memo_gateway(inst_product code, inst_mode mode);
int hook_forum_storage_removal(inst_product code, inst_mode mode);
int hook_enterprise_directory(inst_product code, inst_mode mode);
int hook_forum_enterprise(inst_product code, inst_mode mode);
int hook_remote_option(inst_product code, inst_mode mode);
int hook_cleanup(inst_product code, inst_mode mode);
int hook_upgrade_warning(inst_product code, inst_mode mode);
int hook_fax_gateway(inst_product code, inst_mode mode);

// The node question's rule: 3 to 8 upper-case letters and digits, a letter first.
bool is_valid_node_name(std::string_view name);

// The memo gateway's name as the directory keeps it: its first word and a period.
std::string memo_gateway_name(std::string_view answer);

// How a remote workstation package is installed, from a diskette of its own.
void show_remote_workstation_note(inst_product code);

// The suite's service "Quillmarsh", which runs rysvc.exe of the installation drive.
inline constexpr const char* suite_service = "Quillmarsh";
os_rc register_suite_service();

// Asks the logon account and gives it to the service, again while the service refuses the account.
// 0 or -1; `last` is the status of the last change.
int set_service_account(os_rc& last);

// "\\<directory server>\QVDISK\" into [QVSERVER] router_server_disk.
void set_router_server_disk();

// The two maintenance packages of an installed server.
int software_update();
int upgrade_from_22();
int upgrade_cluster_numbers(int mode);

}  // namespace qv::installer
