// Conversations with a partner that is known by its name.
#include <quillmarsh/appc.h>
#include <quillmarsh/commo.h>
#include <quillmarsh/dc.h>
#include <quillmarsh/dc_appc.h>

#include "base/text.h"
#include "dc/object/error.h"

namespace qv::dc {
namespace {

// A connector gets no arguments of ours.
struct connection_attempt {
    char partner[DC_MAX_PARTNER_LENGTH + 1];
    std::int32_t connect_value;
    std::int32_t detail;
};

connection_attempt attempt;

void trace(const char* text) {
    log_trace(LOG_TRACE_ACTIVITY, text);
}

std::int32_t connector_function_act(std::int32_t* binding) {
    std::int32_t conversation = 0, result = 0, ignored = 0;
    if (APPC_allocate(0, attempt.partner, attempt.connect_value, 0, &conversation, &result,
                      &attempt.detail) != SES_OK) {
        trace(
            R"(connector_function_act : Failed to establish conv in Z:\rel2\sources\dc\dccnvcon)");
        APPC_deallocate(conversation, APPC_END_LOCAL, &result, &ignored);
        return 1;
    }
    if (dc_appc_register(DC_APPC_SEND, conversation, binding) == DC_APPC_OK)
        return 0;
    APPC_deallocate(conversation, SES_END_ABNORMAL, &result, &ignored);
    return 1;
}

qv_rc connect(const char* partner, std::int32_t connect_value, dc_conv_handle* conversation) {
    if (const dc_error failure = dc_init())
        return QV_RC(QV_RC_INITIALISATION, failure);
    attempt = {.connect_value = connect_value};
    if (!set_field(attempt.partner, text_or_empty(partner)))
        return qv_rc_from_dc_rc(refused(DC_ERR_PARAMETER));
    if (dc_conv_allocate(connector_function_act, conversation) != DC_OK)
        return QV_RC(QV_RC_COMMUNICATION, attempt.detail);
    return QV_RC_OK;
}

}  // namespace
}  // namespace qv::dc

using namespace qv::dc;

qv_rc dc_connect(const char* partner, int32_t connect_value, dc_conv_handle* conversation) {
    trace(R"(dc_connect : Establish conversation in Z:\rel2\sources\dc\dccnvcon)");
    return connect(partner, connect_value, conversation);
}

qv_rc dc_connect_2(const char* partner, int32_t, int32_t connect_value,
                   dc_conv_handle* conversation) {
    trace(R"(dc_connect_2 : Establish conversation in Z:\rel2\sources\dc\dccnvcon)");
    return connect(partner, connect_value, conversation);
}

qv_rc dc_disconnect(dc_conv_handle* conversation) {
    trace(R"(dc_disconnect : Close conversation in Z:\rel2\sources\dc\dccnvcon)");
    return dc_conv_deallocate(conversation, false);
}

qv_rc dc_disconnect_all() {
    trace(R"(dc_disconnect_all : Close all conversations in Z:\rel2\sources\dc\dccnvcon)");
    for (dc_conv_handle index = 0; index < DC_MAX_CONVERSATIONS; ++index) {
        dc_conv_handle conversation = index;
        dc_conv_deallocate(&conversation, false);
    }
    return QV_RC_OK;
}
