// The server's half of the command protocol.
#include <quillmarsh/cmdif.h>

#include "base/status.h"
#include "cmdif/exchange.h"
#include "cmdif/protocol_objects.h"
#include "obj/names.h"
#include "platform/rycrt.h"

namespace qv::cmdif {
namespace {

constexpr std::uint32_t seconds_between_alive_messages = 30;

exchange server_of(dc_conv_handle conversation) {
    return {conversation, role::server};
}

dc_error receive_command(const exchange& server, dc::owned_object& command, bool& ended) {
    command_name name;
    QV_TRY(server.start_receiving());
    QV_TRY(server.receive_opening(cls::command, command));
    QV_TRY(get_number(command, attr::command_code, name.code));
    QV_TRY(get_number(command, attr::command_group, name.group));
    state().received = name;
    QV_TRY(server.take_end(ended));
    return ended ? server.settle() : DC_OK;
}

cmdif_result flush_after(dc_conv_handle conversation, dc_error outcome) {
    return server_of(conversation).sent(outcome ? outcome : dc_conv_flush_output(conversation));
}

}  // namespace
}  // namespace qv::cmdif

using namespace qv::cmdif;

cmdif_result cmdif_wait_next_cmd(dc_conv_handle conversation, dc_obj_handle* command,
                                 int32_t* group, int32_t* code) {
    const exchange server = server_of(conversation);
    qv::dc::owned_object received;
    bool ended = false;
    *command = 0;
    const dc_error outcome = receive_command(server, received, ended);
    if (outcome == DC_NO_RECORD)
        return CMDIF_CONVERSATION_ENDED;
    QV_TRY(server.awaited(outcome));
    *command = received.release();
    *group = state().received.group;
    *code = state().received.code;
    return ended ? CMDIF_END : CMDIF_OK;
}

cmdif_result cmdif_get_next_cmd_parameter(dc_conv_handle conversation, dc_obj_handle* object,
                                          const dc_ident** object_class) {
    return server_of(conversation).get_object(object, object_class);
}

cmdif_result cmdif_get_cmd_attachment_header(dc_conv_handle conversation, int32_t,
                                             dc_obj_handle* header) {
    return server_of(conversation).get_attachment_header(header);
}

cmdif_result cmdif_get_cmd_attachment_body(dc_conv_handle conversation, int32_t,
                                           dc_consumer_fn consumer, os_handle file) {
    return server_of(conversation)
        .received(consumer ? dc_receive_attachment_consume(conversation, 0, consumer)
                           : dc_receive_attachment(conversation, 0, file));
}

cmdif_result cmdif_start_result(dc_conv_handle conversation) {
    const exchange server = server_of(conversation);
    QV_TRY(server.sent(server.start_sending()));
    return server.sent(send_result_header(conversation, state().received.code));
}

cmdif_result cmdif_put_result_parameter(dc_conv_handle conversation, dc_obj_handle object) {
    return server_of(conversation).sent(dc_send_obj_simple(conversation, object));
}

cmdif_result cmdif_put_result_attachment(dc_conv_handle conversation, int32_t number,
                                         dc_obj_handle header, dc_provider_fn provider,
                                         os_handle file) {
    const exchange server = server_of(conversation);
    QV_TRY(server.sent(server.open_attachment(number, header)));
    return server.sent(provider ? dc_send_attachment_provide(conversation, number, provider)
                                : dc_send_attachment(conversation, number, file));
}

cmdif_result cmdif_put_alive_message(dc_conv_handle conversation) {
    const std::uint32_t now = rytime();
    std::optional<std::uint32_t>& last = state().last_alive;
    if (last && now - *last <= seconds_between_alive_messages)
        return CMDIF_OK;
    last = now;
    return flush_after(conversation, send_alive(conversation));
}

cmdif_result cmdif_commit_result(dc_conv_handle conversation) {
    return flush_after(conversation, send_end_of_result(conversation, QV_RC_OK, ""));
}

cmdif_result cmdif_send_ack_result(dc_conv_handle conversation) {
    QV_TRY(cmdif_start_result(conversation));
    return cmdif_commit_result(conversation);
}

cmdif_result cmdif_server_abort_cmd(dc_conv_handle conversation, qv_rc status, const char* text) {
    return server_of(conversation).abort(status, text);
}
