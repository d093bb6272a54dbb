// Messages over a connected stream socket.
#pragma once

#include <memory>

#include "platform/host.h"
#include "standins/netbios/message_format.h"

namespace qv::netbios {

class channel {
public:
    explicit channel(platform::descriptor socket);

    // Fails when the partner is gone, or has taken nothing for four minutes.
    os_rc send(byte_view message);

    // Waits up to a second, and gives 0 bytes unless a whole message is there by then. What does
    // not fit is left for the next call. Fails when the partner is gone.
    os_rc receive(byte_span buffer, std::size_t& received);

private:
    bool start_message();
    os_rc read_more();

    platform::descriptor socket_;
    std::unique_ptr<std::uint8_t[]> input_;
    std::size_t begin_ = 0;  // of the unread input
    std::size_t end_ = 0;
    std::size_t left_in_message_ = 0;
};

}  // namespace qv::netbios
