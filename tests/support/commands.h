// The two ends of a conversation for commands, for programs that link dc_conversation.
#pragma once

#include <quillmarsh/appc.h>
#include <quillmarsh/dc.h>
#include <quillmarsh/dc_appc.h>

#include "support/process.h"

namespace qv::test {

inline constexpr std::int32_t command_service = 2;

// Both wait for the other end, on this machine, and give -1 if it fails.
inline dc_conv_handle accept_client() {
    const auto acceptor = [](std::int32_t* binding) {
        std::int32_t id = 0, result = 0, detail = 0;
        APPC_wait_attach(APPC_KIND_TRANSPORT_1, command_service, 0, &id, &result, &detail);
        return result == SES_OK ? dc_appc_register(DC_APPC_RECEIVE, id, binding) : result;
    };
    dc_conv_handle conversation = -1;
    dc_init();
    dc_conv_accept(acceptor, &conversation);
    return conversation;
}

inline dc_conv_handle connect_to_server(std::int32_t service = command_service) {
    dc_conv_handle conversation = -1;
    eventually([&] {
        const qv_rc status = dc_connect("", service, &conversation);
        return status != QV_RC(QV_RC_COMMUNICATION, OS_ERR_NETWORK_PATH);
    });
    return conversation;
}

}  // namespace qv::test
