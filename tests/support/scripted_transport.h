// The transport TST, whose partner is a script in this process. Link test_network to use it.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include <quillmarsh/transport.h>

#include "base/bytes.h"

namespace qv::test {

struct transport_script {
    // What a registration gives. The options "fail" make it answer 77.
    std::int32_t type_code = 0;
    std::uint32_t flags = 0;

    // The answers to the next connects and listens, and then TP_OK.
    std::deque<std::int32_t> openings;
    std::int32_t unit_size_hint = 4104;

    // The partner's messages, and the answer to a receive when they have run out.
    std::deque<byte_vector> incoming;
    std::int32_t when_silent = TP_CONNECTION_GONE;

    std::int32_t send_result = TP_OK;
    std::vector<byte_vector> sent;

    // All but the receives and sends, such as "connect 2 SERVER2 5 0": the operation, the handle
    // (the transport's number plus one) and the arguments.
    std::vector<std::string> calls;
};

// The first call installs the plug-in, and a C:\ry.ini that makes it transport 1.
transport_script& scripted_transport();

// Queues the answer of a partner that grants unit class 3 and the window, or the request of one
// that asks for them.
void script_connect_pdu(std::uint8_t window = 10);

// Queues the messages in `bytes`, each preceded by its length as a be16.
void script_messages(byte_view bytes);

}  // namespace qv::test
