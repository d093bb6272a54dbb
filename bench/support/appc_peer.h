// A conversation with a second process, for measuring the APPC layer.
#pragma once

#include <cstdlib>

#include <quillmarsh/appc.h>

#include "base/bytes.h"
#include "support/process.h"

namespace qv::bench {

// The other process takes records, and answers with a small one whenever it gets the turn.
class appc_peer {
public:
    static constexpr std::size_t small = 64;

    // The child builds its own peer through the accepting constructor, which leaves server_ empty,
    // so no further process starts. Its serve() has no way out but check(), which exits when a
    // call fails.
    appc_peer() : server_([] { appc_peer(accepting{}).serve(); }) {
        check(APPC_allocate(0, nullptr, service, 0, &id_, &result_, &detail_));
    }

    void send(std::size_t length, bool last_in_turn) {
        // The record's own length goes into its first two bytes and counts them, so length must be
        // at least 2. The rest is whatever the buffer last held.
        copy_bytes(buffer_.data(), bytes_of(be16(std::uint16_t(length))));
        check(APPC_send_data(id_, buffer_.data(), std::int32_t(length), last_in_turn, &result_,
                             &detail_));
    }

    void await_turn() {
        for (std::int32_t what = SES_RECEIVED_DATA; what != SES_RECEIVED_TURN;) {
            // Set anew for each record, since the call takes the room in the buffer here and may
            // store the record's length in its place.
            std::int32_t length = SES_MAX_RECORD_LENGTH;
            check(APPC_receive_and_wait(id_, buffer_.data(), &length, &what, &result_, &detail_));
        }
    }

private:
    static constexpr std::int32_t service = 7;
    struct accepting {};

    explicit appc_peer(accepting) {
        check(APPC_wait_attach(0, service, 0, &id_, &result_, &detail_));
    }

    void serve() {
        for (;;) {
            await_turn();
            send(small, true);
        }
    }

    static void check(std::int32_t result) {
        if (result != SES_OK)
            std::exit(2);
    }

    std::optional<test::process> server_;
    byte_vector buffer_ = byte_vector(SES_MAX_RECORD_LENGTH);
    std::int32_t id_ = 0, result_ = 0, detail_ = 0;
};

}  // namespace qv::bench
