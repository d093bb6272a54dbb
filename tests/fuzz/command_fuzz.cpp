// A partner's messages into the client's or the server's calls, as the first byte chooses.
#include <cstdlib>

#include <quillmarsh/cmdif.h>

#include "support/commands.h"
#include "support/objects.h"
#include "support/scripted_transport.h"

namespace {

using namespace qv;

// Scripts the partner's side from the input, opens one conversation over it and passes that
// conversation four times to be_client or be_server. Both read parameters and attachments through
// read_all, which is handed the three calls of its side. Nothing is opened anew after an error, so
// later rounds also meet a conversation that has already failed. Once it is disconnected, no
// object, conversation or buffer may still be counted.
constexpr int commands = 4;

// Lets the input make the consumer fail: a piece ending in FF gives -1, and an empty piece gives 0
// without its data being touched.
std::int32_t consume(const void* data, std::int32_t length) {
    return length > 0 && static_cast<const std::uint8_t*>(data)[length - 1] == 0xFF ? -1 : 0;
}

// Goes on only while the last call gave CMDIF_OK. An attachment's body result becomes the loop's
// result, so a refusal by consume can end the reading.
template <typename Get, typename GetHeader, typename GetBody>
cmdif_result read_all(dc_conv_handle from, Get get, GetHeader get_header, GetBody get_body) {
    cmdif_result result = CMDIF_OK;
    while (result == CMDIF_OK) {
        dc::owned_object object;
        const dc_ident* object_class = nullptr;
        result = get(from, object.out(), &object_class);
        if (result == CMDIF_ATTACHMENT_NEXT && (result = get_header(from, 0, object.out())) == 0)
            result = get_body(from, 0, consume);
    }
    return result;
}

void be_client(dc_conv_handle to) {
    cmdif_result result = cmdif_send_pure_cmd(to, 0, 5);
    if (result == CMDIF_OK && (result = cmdif_wait_cmd_result(to)) == CMDIF_OK)
        result = read_all(to, cmdif_get_result_parameter, cmdif_get_result_atmt_header,
                          cmdif_get_result_atmt_body);
    if (result == CMDIF_SYSTEM_ERROR)
        cmdif_client_abort_cmd(to, 1);
}

void be_server(dc_conv_handle from) {
    dc::owned_object command;
    std::int32_t group = 0, code = 0;
    cmdif_result result = cmdif_wait_next_cmd(from, command.out(), &group, &code);
    if (result == CMDIF_OK)
        result =
            read_all(from, cmdif_get_next_cmd_parameter, cmdif_get_cmd_attachment_header,
                     [](auto conversation, auto number, auto consumer) {
                         // The command side's body call takes a fourth argument, which read_all
                         // does not pass.
                         return cmdif_get_cmd_attachment_body(conversation, number, consumer, 0);
                     });
    if (result == CMDIF_END)
        cmdif_send_ack_result(from);
    else if (result == CMDIF_SYSTEM_ERROR)
        cmdif_server_abort_cmd(from, 1, "failed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    byte_reader in({data, size});
    const auto choices = in.read<std::uint8_t>();
    const bool is_client = choices & 1;
    test::scripted_transport() = {};
    // Bit 0 has chosen the side, and the other seven go to the connect: 07 is a client with 3.
    test::script_connect_pdu(choices >> 1);
    test::script_messages(in.rest());

    dc_conv_handle conversation = is_client ? test::connect_to_server() : test::accept_client();
    for (int n = 0; n < commands; ++n)
        is_client ? be_client(conversation) : be_server(conversation);
    dc_disconnect(&conversation);
    if (test::objects_in_use() + dc_conv_count() + dc_appc_count() + APPC_get_used_buffers() != 0)
        std::abort();
    return 0;
}
