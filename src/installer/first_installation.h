// The questions of a server's first installation, the level of a later run, and the prompts that
// other steps share with them. Each answers 0, -1 on escape, or a positive refusal or failure.
#pragma once

#include <cstdint>
#include <string>

namespace qv::installer {

int first_installation_dialogs();
int later_run_level();
int ask_network_protocol();
int ask_directory_server();
int ask_logon_account();

// The prompt of the server's description, 32 characters; 0 or -1.
int ask_server_description(std::string& description);

// The country, organisation and cluster numbers of a new cluster, into [QVSERVER]; 0 or -1.
int ask_cluster_numbers();

// The dialogs for servers of other networks, which this one does not call.
int ask_netware_file_server(std::string& name);
int ask_computer_name(bool netware);
int ask_x400_configuration_drive(std::string& drive);
int ask_drive(const std::string& prompt, std::string& drive);
int ask_first_installation_confirmation();
void show_lan_manager_checklist();

// The two letters of a country's dialling code, or of the locale's country, empty when it is not
// listed; and the dialling code of two letters, in any case, or 0.
std::string country_letters(std::int32_t dialling_code);
std::string locale_country_letters();
std::int32_t country_code_of(const std::string& letters);

}  // namespace qv::installer
