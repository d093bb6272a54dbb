/*
 * Drives the client's half of a command: start, parameters and attachments, commit, then the wait
 * for the result and the reading of its objects. Each call makes a short-lived exchange in the
 * client role, which turns the outcome of the conversation calls into a cmdif_result. What lasts
 * between calls is in the conversation and in state(). A command has to be committed before its
 * result is awaited, because the wait gives up the turn.
 */
#include "cmdif/client.h"

#include "base/status.h"
#include "cmdif/exchange.h"
#include "cmdif/protocol_objects.h"
#include "obj/names.h"

namespace qv::cmdif {
namespace {

exchange client_of(dc_conv_handle conversation) {
    return {conversation, role::client};
}

dc_error receive_result_header(const exchange& client, std::int32_t& command_code) {
    dc::owned_object header;
    // The server can answer only once it has the turn, so this comes before the first look at the
    // result.
    QV_TRY(client.start_receiving());
    QV_TRY(client.receive_opening(cls::result_header, header));
    return get_number(header, attr::command_code, command_code);
}

}  // namespace

cmdif_result get_result_attachment_to_file(dc_conv_handle conversation, std::int32_t,
                                           os_handle file) {
    return client_of(conversation).received(dc_receive_attachment(conversation, 0, file));
}

}  // namespace qv::cmdif

using namespace qv::cmdif;

cmdif_result cmdif_start_cmd(dc_conv_handle conversation, int32_t group, int32_t code) {
    const exchange client = client_of(conversation);
    // Kept for cmdif_wait_cmd_result, which checks that the answer belongs to this command.
    state().sent = {group, code};
    // The end of the server's last turn may still be unread; it has to be taken before the command
    // can go out.
    QV_TRY(client.sent(client.start_sending()));
    return client.sent(send_command(conversation, state().sent));
}

cmdif_result cmdif_put_cmd_parameter(dc_conv_handle conversation, dc_obj_handle object) {
    return client_of(conversation).sent(dc_send_obj_simple(conversation, object));
}

cmdif_result cmdif_put_parameter_attachment(dc_conv_handle conversation, int32_t number,
                                            dc_obj_handle header, dc_provider_fn provider) {
    const exchange client = client_of(conversation);
    QV_TRY(client.sent(client.open_attachment(number, header)));
    // Without a provider only the opening and the header go out, and the body is left to the
    // caller, as in cmdif_put_par_att_by_hand.
    return provider ? client.sent(dc_send_attachment_provide(conversation, number, provider))
                    : CMDIF_OK;
}

cmdif_result cmdif_put_par_att_by_hand(dc_conv_handle conversation, int32_t number,
                                       dc_obj_handle header, os_handle file) {
    QV_TRY(cmdif_put_parameter_attachment(conversation, number, header, nullptr));
    return client_of(conversation).sent(dc_send_attachment(conversation, number, file));
}

cmdif_result cmdif_commit_cmd(dc_conv_handle conversation) {
    const exchange client = client_of(conversation);
    QV_TRY(client.sent(send_end_of_command(conversation, QV_RC_OK)));
    return client.sent(dc_conv_flush_output(conversation));
}

cmdif_result cmdif_send_pure_cmd(dc_conv_handle conversation, int32_t group, int32_t code) {
    QV_TRY(cmdif_start_cmd(conversation, group, code));
    return cmdif_commit_cmd(conversation);
}

cmdif_result cmdif_wait_cmd_result(dc_conv_handle conversation) {
    const exchange client = client_of(conversation);
    int32_t answered = 0;
    QV_TRY(client.awaited(receive_result_header(client, answered)));
    // Only the command code is compared, not the group.
    if (answered != state().sent.code)
        return system_error(QV_RC_INTERNAL);
    // A result whose end follows its header has no parameters: the end is consumed here, and
    // CMDIF_END tells the caller not to ask for any.
    bool ended = false;
    QV_TRY(client.awaited(client.take_end(ended)));
    return ended ? CMDIF_END : CMDIF_OK;
}

cmdif_result cmdif_get_result_parameter(dc_conv_handle conversation, dc_obj_handle* object,
                                        const dc_ident** object_class) {
    return client_of(conversation).get_object(object, object_class);
}

cmdif_result cmdif_get_result_atmt_header(dc_conv_handle conversation, int32_t,
                                          dc_obj_handle* header) {
    return client_of(conversation).get_attachment_header(header);
}

cmdif_result cmdif_get_result_atmt_body(dc_conv_handle conversation, int32_t,
                                        dc_consumer_fn consumer) {
    return client_of(conversation)
        .received(dc_receive_attachment_consume(conversation, 0, consumer));
}

cmdif_result cmdif_client_abort_cmd(dc_conv_handle conversation, qv_rc status) {
    // Only a server's abort carries a text, hence the null.
    return client_of(conversation).abort(status, nullptr);
}
