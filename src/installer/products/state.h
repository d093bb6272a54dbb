// What the installer knows while it runs: the choice of the menus, and the state of one run.
#pragma once

#include <cstdint>
#include <string>

#include "common/ini/qvini_records.h"
#include "installer/products/products.h"

namespace qv::installer {

enum inst_mode : std::int32_t { mode_install = 0, mode_remove = 1 };

// The choice of the current pass through the menus.
struct inst_choice {
    inst_product product = product::mail;
    inst_mode mode = mode_install;
    inst_service_flags words;
    std::string package_code;
    // The fax environment is set up once more as the program ends, unless its files are already
    // in that mode: as qv.ini had them when the program began.
    bool fax_env_pending = false;
    int fax_env_mode = 0;
    int fax_env_in_place = 0;
};

enum class advice : std::int32_t { none = 0, join_directory = 1, department_server = 2 };

// What a server's directory says of it and of its cluster, read at the start of a run.
struct directory_view {
    std::uint16_t level = 0;
    std::int32_t server_count = 0;
    std::string organisation;
    inst_service_flags server_words;
};

struct run_state {
    bool first_installation = false;
    bool department_level = false;
    bool directory_elsewhere = false;
    bool create_databases = true;
    bool new_server = false;
    advice advice_kind = advice::none;
    directory_view directory;

    // The product's defaults merged with the installed values, which the dialogs and hooks change
    // and the run writes back; and the installed values as read.
    common::qvini_records records{};
    common::qvini_section_mask new_sections = 0;
    common::qvini_records installed{};
    common::qvini_section_mask installed_sections = 0;

    std::string server_description = "Quillmarsh Server";
    std::string memo_gateway_name;
    std::string replicator_mail_computer;
    std::string netware_file_server;

    // The service was registered by this run, and goes again when the run fails; so does the
    // server object that it made in another server's directory.
    bool service_registered = false;
    bool joined_directory = false;

    // The logon account of the service, kept for the service call only.
    std::string logon_user, logon_password;
};

// The state of the whole program.
struct installer_state {
    inst_choice choice;
    run_state run;
    std::string drive = "C:";  // the installation drive, as found in PATH
    bool server_script_done = false;
};

installer_state& installer();
inline inst_choice& choice() {
    return installer().choice;
}
inline run_state& current_run() {
    return installer().run;
}
inline common::qvini_qvserver& server_settings() {
    return installer().run.records.qvserver;
}

// Starts a run afresh; the choice and the program's own state stay.
void reset_run();

}  // namespace qv::installer
