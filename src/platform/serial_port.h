// Serial ports: the devices of machine.ini, on the host's terminal devices.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/bytes.h"
#include "platform/host.h"

namespace qv::platform {

enum class parity : std::uint8_t { none, odd, even, mark, space };

// The host has no DTR handshake and no DSR sensitivity; `cts` is its RTS/CTS handshake.
enum class flow_control : std::uint8_t { xon_xoff, cts };

struct line_settings {
    std::uint32_t baud_rate = 0;
    std::uint8_t byte_size = 0;
    parity check = parity::none;
    bool two_stop_bits = false;
    flow_control flow = flow_control::cts;
};

class serial_port {
public:
    // Raises DTR and RTS. OS_ERR_ACCESS_DENIED while another opener has the port.
    os_rc open(std::string_view name, const line_settings& line);

    // Drops DTR.
    os_rc close();

    // Fails when the device has gone.
    os_rc read_settings(line_settings& line) const;

    // Both give up, with nothing done, when the line is down or stays still for a while.
    os_rc read(byte_span buffer, std::size_t& done);
    os_rc write(byte_view bytes, std::size_t& done);

    // DSR and carrier. A pseudo-terminal has neither, and is up while its other end is open.
    bool line_is_up() const;
    bool has_input() const;

    int host_descriptor() const { return fd_.get(); }

private:
    descriptor fd_;
    line_settings line_;
};

}  // namespace qv::platform
