// From a computer name and a number to a socket: in the network folder, or over TCP where
// machine.ini gives an address.
#pragma once

#include <cstdint>
#include <string_view>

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

    // OS_ERR_TIMEOUT when nobody called.
    os_rc accept(platform::milliseconds wait, platform::descriptor& socket);

private:
    platform::descriptor name_lock_;
    platform::descriptor sockets_[2];  // the local one and, if there is one, that for TCP
};

}  // namespace qv::netbios
