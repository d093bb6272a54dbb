// The server's network software, and the preparation of a NetWare file server.
#pragma once

#include <string>

namespace qv::common {

enum class network_software { lan_manager = 0, netware = 1 };

// The installer's choice; at first LAN Manager.
extern network_software network_software_type;

// 0 or input_escaped.
int ask_network_software(network_software& type);

// Starts the communication layer, the first time that it is called with NetWare chosen.
void comm_init_once();

// Writes setnovel.cmd and the user's .USR and .LOG files into C:\qv; only its owner can read the
// .USR file, which holds the password. 0, or 1 after a message.
int write_netware_setup_files(const std::string& user, const std::string& password,
                              const std::string& file_server, const std::string& drive);

void show_netware_advice(const std::string& file_server);

}  // namespace qv::common
