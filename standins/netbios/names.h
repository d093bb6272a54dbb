// From a computer name and a number to a socket: in the network folder, or over TCP where
// machine.ini gives an address.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/host.h"

namespace qv::netbios {

// OS_ERR_NETWORK_PATH when nobody listens there, OS_ERR_INVALID_NAME when nobody can.
os_rc call(std::string_view computer, std::int32_t number, platform::descriptor& socket);

// This computer's name with one number. Callers queue up for as long as it is held.
class listener {
public:
    // OS_ERR_ALREADY_EXISTS while another process of this machine holds the name, and
    // OS_ERR_DUPLICATE_NAME while one of another machine does: a network refuses a name twice.
    os_rc open(std::int32_t number);

    // A caller whose first message has arrived; OS_ERR_TIMEOUT when none has within the wait.
    // Callers are taken as they come and held until they send: one that sends nothing within
    // `first_message_limit` is hung up on, so that callers who say nothing hold up no listener.
    os_rc accept(platform::milliseconds wait, platform::descriptor& socket);

    // The connect retry of the session layer: a caller that has not sent by then has given up.
    static constexpr std::chrono::seconds first_message_limit{5};
    static constexpr std::size_t most_held = 512;

private:
    struct held_caller {
        platform::descriptor socket;
        std::chrono::steady_clock::time_point since;
    };

    void take_callers(int listening);
    void drop_callers_that_said_nothing();

    platform::descriptor name_lock_;
    platform::descriptor sockets_[2];  // the local one and, if there is one, that for TCP
    std::vector<held_caller> held_;
};

}  // namespace qv::netbios
