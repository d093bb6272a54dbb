// The directory server that the installer starts when the directory lives on this server, and the
// directory database that it holds open meanwhile.
//
// A write that fails while the directory changes, or a run killed then, leaves a database that only
// a rebuild would open again, and there is none. So a run keeps a copy of the database's files from
// before it opens them until the run ends. The copy goes back in place of files that could not be
// closed whole or no longer open, and in place of the changes of a run that failed: at the end of
// the run, or at the start of the next after a run that died.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <quillmarsh/dc_store.h>
#include <quillmarsh/os.h>

#include "base/status.h"
#include "base/text.h"
#include "common/console/messages.h"
#include "installer/directory/connection.h"
#include "platform/directory.h"
#include "platform/event.h"
#include "platform/replace.h"

namespace qv::installer {

namespace {

constexpr std::uint32_t directory_database = 16;

struct local_server_state {
    bool started = false;
    bool database_open = false;  // also after a start whose program could not be run
    os_pid pid = 0;
    bool restored = false;
    bool copy_kept = false;     // from the open until the run ends
    bool left_running = false;  // a server that did not end when it was told to
    dcst_descriptor descriptor{};
    dcst_handle store{};
};

local_server_state local;

// ---- The copy of the database's files ----

std::vector<std::string> database_files(const dcst_descriptor& d) {
    std::vector<std::string> files{std::string(d.directory) + d.data_name};
    for (const dcst_file* file :
         {&d.object_index_data, &d.object_index_segment, &d.index[0].data, &d.index[0].segment})
        files.push_back(std::string(file->directory) + file->name);
    return files;
}

std::string copy_of(const std::string& file) {
    return file + ".bup";
}

bool has_copy(const dcst_descriptor& d) {
    return std::ranges::any_of(
        database_files(d), [](const std::string& file) { return platform::exists(copy_of(file)); });
}

os_rc keep_copy(const dcst_descriptor& d) {
    for (const std::string& file : database_files(d))
        if (platform::exists(file))
            QV_TRY(platform::copy_file(file, copy_of(file), platform::durability::on_disk));
    return OS_OK;
}

void drop_copy(const dcst_descriptor& d) {
    for (const std::string& file : database_files(d))
        if (platform::exists(copy_of(file)))
            platform::delete_file(copy_of(file));
}

// By renaming, which a full disk allows.
os_rc put_copy_back(const dcst_descriptor& d) {
    for (const std::string& file : database_files(d))
        if (platform::exists(copy_of(file)))
            QV_TRY(platform::replace_file(copy_of(file), file, platform::durability::on_disk));
    return OS_OK;
}

// The answers of an open that say the files themselves are broken, rather than held or missing.
bool is_broken(std::int32_t status) {
    return status == OBJST_ERR_RECOVERY_NEEDED || status == OBJST_ERR_CORRUPT ||
           status == OBJIX_ERR_RECOVERY_NEEDED || status == OBJIX_ERR_ELEMENTS_END;
}

std::int32_t open_and_close(const dcst_descriptor& d) {
    dcst_handle store{};
    const std::int32_t status = dcst_open(&store, &d);
    if (store.opened)
        dcst_close_last(&store);
    return status;
}

// Lets the copy that an ended run left go once the files open, and puts it back when they no
// longer do: 0, or the status of an open that could tell neither.
std::int32_t settle_copy(const dcst_descriptor& d, bool& restored) {
    restored = false;
    if (!has_copy(d))
        return 0;
    const std::vector<std::string> files = database_files(d);
    const bool removed =
        std::ranges::none_of(files, [](const std::string& file) { return platform::exists(file); });
    if (!removed) {
        const std::int32_t status = open_and_close(d);
        if (is_broken(status) && put_copy_back(d) == OS_OK)
            restored = true;
        else if (status != 0)
            return status;
    }
    drop_copy(d);
    return 0;
}

dcst_descriptor descriptor_for(std::string_view database_disk) {
    const std::string directory =
        format("%.*s/qv/database/", int(database_disk.size()), database_disk.data());
    dcst_descriptor d{};
    dcst_define(&d, directory_database, directory.c_str(), "", "database/", 64, 0);
    return d;
}

// Whether some other process has the database open as its first opener.
bool is_held_elsewhere(const dcst_descriptor& d) {
    // Its shared state lives while a first opener does; asked without an attach, which would log.
    void* const state = OS_get_segment(d.segment_name);
    if (!state)
        return false;
    OS_free_segment(state);
    return true;
}

// The directory is held by a directory server started by hand, or by another installer.
std::int32_t refuse_held() {
    common::msg_error(
        "The directory database is in use: a directory server, or another installer,");
    common::msg_error("is running on this server.");
    common::msg_print("End it (Ctrl+C in its window, or let the other installer finish), then\n");
    common::msg_print("run this installation again.\n");
    return OBJIX_ERR_CREATE_SEGMENT;
}

// Opens the directory database with a new copy kept aside, after one that an earlier run left. A
// copy that this run keeps already stays: it holds the directory as the run found it.
std::int32_t open_database(dcst_descriptor& d, dcst_handle& store, bool& copy_kept) {
    const auto failed = [](error_source source, std::int32_t status) {
        return common::msg_error_answer(
            format("Directory database open failed, %s.", error_text(source, status, 0)),
            status != 0 ? status : 1);
    };
    // Its holder keeps writing the files, and the copies beside them may be its own.
    if (is_held_elsewhere(d))
        return refuse_held();
    if (!copy_kept) {
        bool restored;
        if (const std::int32_t status = settle_copy(d, restored); status != 0)
            return failed(ERROR_SOURCE_DATABASE, status);
        if (const os_rc rc = keep_copy(d); rc != OS_OK) {
            drop_copy(d);
            return failed(ERROR_SOURCE_OS, std::int32_t(rc));
        }
        copy_kept = true;
    }
    const std::int32_t status = dcst_open(&store, &d);
    if (status == 0)
        return 0;
    if (!is_held_elsewhere(d))
        return failed(ERROR_SOURCE_DATABASE, status);
    // Taken by another since the look above: the copy just made is ours.
    drop_copy(d);
    copy_kept = false;
    return refuse_held();
}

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
        if (!local.copy_kept)
            local.descriptor = descriptor_for(field_text(server.database_disk));
        local.restored = false;
        if (open_database(local.descriptor, local.store, local.copy_kept) != 0) {
            if (local.store.opened)
                dcst_close_last(&local.store);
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
        return common::msg_error_answer(
            format("server.exe could not be executed, %s", error_text(ERROR_SOURCE_OS, status, 0)));
    }
    OS_sleep(tamrend_start_seconds);
    local.started = true;
    return 0;
}

namespace {

std::int32_t close_database() {
    dcst_first_opener_check(&local.store);
    local.database_open = false;
    const std::int32_t closed = dcst_close_last(&local.store);
    if (closed != 0)
        common::msg_print(format("dcst_close_last failed, st=%d.\n", closed));
    return closed;
}

// With the server gone, nobody holds the files. Files that were not closed whole, or that no longer
// open, are not believed.
void settle_database(std::int32_t closed) {
    if (!local.copy_kept)
        return;
    local.restored = (closed != 0 || is_broken(open_and_close(local.descriptor))) &&
                     put_copy_back(local.descriptor) == OS_OK;
    if (local.restored)
        common::msg_error("The directory database could not be saved; it is as it was before.");
}

}  // namespace

local_server_check tamrend_check_local() {
    if (!local.started)
        return local_server_check::serving;
    if (OS_check_process(local.pid) == 0) {
        platform::event shutdown_signal;
        return shutdown_signal.open(format("RY_SHUTDOWN%u", local.pid)) == OS_OK
                   ? local_server_check::serving
                   : local_server_check::starting;
    }
    // Ended: whoever answers to this server's name now is not the server that was started.
    local.started = false;
    OS_wait_process_termination(local.pid);
    const common::qvini_qvserver* const server = dir_server_settings();
    const std::string name(server ? field_text(server->computer_name) : "");
    if (OS_get_exit_status() == tamrend_exit_name_taken)
        common::msg_error(format("Another computer on the network has this server's name %s. Give "
                                 "each server a name of its own, and install again.",
                                 name.c_str()));
    else
        common::msg_error(format("The directory server of %s has ended (exit code %u).",
                                 name.c_str(), unsigned(OS_get_exit_status())));
    settle_database(close_database());
    return local_server_check::ended;
}

int tamrend_stop_local() {
    if (!local.started)
        return 0;
    const std::int32_t closed = close_database();
    OS_sleep(tamrend_stop_seconds);
    OS_send_shutdown_signal(local.pid);
    os_rc gone = 0;
    for (int check = 0; check < tamrend_stop_checks && gone == 0; ++check) {
        OS_sleep(tamrend_check_seconds);
        if ((gone = OS_check_process(local.pid)) == 0)
            common::msg_print("Process not shut down, wait !\n");
    }
    local.started = false;
    if (gone == 0) {
        common::msg_print("Process NOT dying !\n");
        // None outlives the installer: it is ended, and its workers end with it.
        OS_kill_process(local.pid);
        gone = OS_check_process(local.pid);
    }
    local.left_running = gone == 0;
    if (gone == 0)
        return gone;
    settle_database(closed);
    return gone;
}

bool tamrend_database_restored() {
    return local.restored;
}

int tamrend_end_run(bool keep_changes) {
    const bool restored = std::exchange(local.restored, false);
    // A server that still runs may still write them.
    if (!local.copy_kept || local.started || local.database_open || local.left_running)
        return 0;
    local.copy_kept = false;
    if (!keep_changes && !restored && put_copy_back(local.descriptor) != OS_OK)
        return 1;
    drop_copy(local.descriptor);
    return 0;
}

void tamrend_settle_database(std::string_view database_disk) {
    const dcst_descriptor d = descriptor_for(database_disk);
    bool restored = false;
    if (has_copy(d) && !is_held_elsewhere(d))
        settle_copy(d, restored);
}

bool tamrend_put_back_database(std::string_view database_disk) {
    const dcst_descriptor d = descriptor_for(database_disk);
    if (!has_copy(d))
        return true;
    // A directory server that the dead run started may not have ended yet.
    if (is_held_elsewhere(d) || put_copy_back(d) != OS_OK)
        return false;
    drop_copy(d);
    return true;
}

}  // namespace qv::installer
