// The directory server that the installer starts when the directory lives on this server, and the
// directory database that it holds open meanwhile.
#include <string>

#include <quillmarsh/dc_store.h>

#include "base/text.h"
#include "common/console/messages.h"
#include "installer/directory/connection.h"

namespace qv::installer {

namespace {

constexpr std::uint32_t directory_database = 16;

struct local_server_state {
    bool started = false;
    bool database_open = false;  // also after a start whose program could not be run
    os_pid pid = 0;
    dcst_descriptor descriptor{};
    dcst_handle store{};
};

local_server_state local;

inst_tamrend_params params_of(const common::qvini_qvserver& server) {
    inst_tamrend_params params{};
    params.c = directory_database;
    params.x = 0;
    params.a = 2;
    params.country_number = server.country_number;
    params.organisation_number = std::uint32_t(server.organization_number);
    params.cluster_number = std::uint32_t(server.cluster_number);
    params.computer_number = server.computer_number;
    set_field(params.e, field_text(server.computer_id));
    set_field(params.h, field_text(server.cluster_id));
    return params;
}

}  // namespace

int tamrend_start_local() {
    if (local.started)
        return 0;
    static const common::qvini_qvserver no_settings{};
    const common::qvini_qvserver& server =
        dir_server_settings() ? *dir_server_settings() : no_settings;

    if (!local.database_open) {
        const std::string directory =
            format("%.*s/qv/database/", int(field_text(server.database_disk).size()),
                   field_text(server.database_disk).data());
        dcst_define(&local.descriptor, directory_database, directory.c_str(), "", "database/", 64,
                    0);
        if (const std::int32_t status = dcst_open(&local.store, &local.descriptor); status != 0) {
            if (local.store.opened)
                dcst_close_last(&local.store);
            common::msg_error(format("Directory database open failed, %s.",
                                     error_text(ERROR_SOURCE_DATABASE, status, 0)));
            return 1;
        }
        local.database_open = true;
    }

    char options[tamrend_options_size];
    tamrend_format_options(options, params_of(server));
    std::string environment;
    if (dir_on_netware()) {
        environment = format("RYCOMPUTER=%.*s", int(field_text(server.computer_name).size()),
                             field_text(server.computer_name).data());
        environment.push_back('\0');
    }
    if (const os_rc status =
            OS_exec_process(tamrend_program, options, &local.pid, OS_EXEC_SAME_CONSOLE,
                            OS_PRIORITY_HIGH, dir_on_netware() ? environment.c_str() : nullptr);
        status != 0) {
        common::msg_error(
            format("server.exe could not be executed, %s", error_text(ERROR_SOURCE_OS, status, 0)));
        return 1;
    }
    OS_sleep(tamrend_start_seconds);
    local.started = true;
    return 0;
}

int tamrend_stop_local() {
    if (!local.started)
        return 0;
    dcst_first_opener_check(&local.store);
    local.database_open = false;
    if (const std::int32_t status = dcst_close_last(&local.store); status != 0)
        common::msg_print(format("dcst_close_last failed, st=%d.\n", status));
    OS_sleep(tamrend_stop_seconds);
    OS_send_shutdown_signal(local.pid);
    os_rc gone = 0;
    for (int check = 0; check < tamrend_stop_checks; ++check) {
        OS_sleep(tamrend_check_seconds);
        if ((gone = OS_check_process(local.pid)) != 0) {
            local.started = false;
            return gone;
        }
        common::msg_print("Process not shut down, wait !\n");
    }
    common::msg_print("Process NOT dying !\n");
    local.started = false;
    return gone;
}

}  // namespace qv::installer
