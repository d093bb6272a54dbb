// Opening and closing the directory conversation.
#include "installer/directory/connection.h"

#include <string>

#include "base/text.h"
#include "common/console/messages.h"

namespace qv::installer {
namespace {

constexpr dc_conv_handle no_conversation = 0xFFFF;
constexpr int connect_tries = 24;
constexpr int start_waits = 60;
constexpr std::int32_t directory_service = 2;

struct connection_state {
    dc_conv_handle conversation = no_conversation;
    bool announce = true;
    const common::qvini_qvserver* server = nullptr;
    bool on_netware = false;
};

connection_state state;

}  // namespace

const common::qvini_qvserver* dir_server_settings() {
    return state.server;
}
bool dir_on_netware() {
    return state.on_netware;
}

void dir_begin_run(const common::qvini_qvserver& server, bool on_netware) {
    state.server = &server;
    state.on_netware = on_netware;
    state.announce = true;
}

int dir_open_connection() {
    if (state.conversation != no_conversation)
        return 0;
    static const common::qvini_qvserver no_settings{};
    const common::qvini_qvserver& server = state.server ? *state.server : no_settings;
    if (state.announce)
        common::msg_print("Establishing connection to directory server");
    std::string partner(field_text(server.directory_computer_name));
    if (partner.empty()) {
        if (state.announce)
            common::msg_print("...\n");
        if (const int started = tamrend_start_local(); started != 0)
            return started;
        partner = field_text(server.computer_name);
    } else if (state.announce) {
        common::msg_print_line(" %s...\n", partner);
    }

    qv_rc status = 0;
    for (int attempt = 0, waited_for_start = 0; attempt < connect_tries; ++attempt) {
        // Only the local server that was started may answer to this server's own name. The seconds
        // that a busy machine needs to bring it up do not count as tries.
        const local_server_check local = tamrend_check_local();
        if (local == local_server_check::ended)
            return 1;
        if (local == local_server_check::starting && waited_for_start++ < start_waits)
            --attempt;
        dc_conv_handle conversation = 0;
        if (local == local_server_check::serving)
            status = dc_connect(partner.c_str(), directory_service, &conversation);
        if (local == local_server_check::serving && (status & QV_RC_CODE_MASK) == 0) {
            state.conversation = conversation;
            state.announce = false;
            return 0;
        }
        OS_sleep(1);
    }
    dir_close_connection(true);
    state.conversation = no_conversation;
    common::msg_error(format("Unable to establish connection to server %s.", partner.c_str()));
    inst_report_error("", ERROR_SOURCE_API_SESSION, dir_status(status));
    return -1;
}

int dir_close_connection(bool stop_local_server) {
    qv_rc status = 0;
    if (state.conversation != no_conversation) {
        dc_conv_handle conversation = state.conversation;
        status = dc_disconnect(&conversation);
        state.conversation = no_conversation;
    }
    if (!stop_local_server)
        return status;
    common::msg_print("Closing connection to directory server...\n");
    return tamrend_stop_local();
}

int dir_connection(dir_conversation& conversation) {
    if (dir_open_connection() != 0)
        return 2;
    conversation = state.conversation;
    return 0;
}

void dir_release_connection() {
    dir_close_connection(false);
}

int dir_no_entries(dir_link_entry&) {
    return 0;
}

void inst_report_error(std::string_view text, error_source source, dir_status status) {
    const char* const status_text =
        error_text(source, std::int32_t(status & dir_class_mask), std::int32_t(status) >> 16);
    common::msg_error(format("%.*s, %s.", int(text.size()), text.data(), status_text));
}

dir_status dir_fetch_kind_and_name_retrying(dir_object_id id, dir_kind_and_name& out) {
    for (int attempt = 0;; ++attempt) {
        dir_conversation conversation = 0;
        if (dir_connection(conversation) != 0)
            return QV_RC(QV_RC_COMMUNICATION, 0);
        const dir_status status = dir_fetch_kind_and_name(conversation, id, out);
        const dir_status status_class = status & dir_class_mask;
        if (attempt > 0 || (status_class != QV_RC_COMMUNICATION && status_class != 6))
            return status;
        dir_close_connection(false);
    }
}

}  // namespace qv::installer
