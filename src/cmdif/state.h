// What the command interface remembers between calls.
#pragma once

#include <cstdint>
#include <optional>

#include <quillmarsh/cmdif.h>

namespace qv::cmdif {

struct command_name {
    std::int32_t group = 0;
    std::int32_t code = 0;
};

struct interface_state {
    qv_rc system_error = QV_RC_OK;
    command_name sent;      // by this process as a client
    command_name received;  // as a server
    qv_rc client_error = QV_RC_OK;
    qv_rc server_error = QV_RC_OK;
    char log_stamp[CMDIF_LOG_STAMP_SIZE] = {};
    std::optional<std::uint32_t> last_alive;  // in seconds
};

interface_state& state();

// Both set the system error and answer CMDIF_SYSTEM_ERROR.
cmdif_result system_error(qv_rc status);
cmdif_result dc_failure(dc_error error);

}  // namespace qv::cmdif
