#include "platform/serial_port.h"

#include <asm/termbits.h>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/machine.h"

namespace qv::platform {
namespace {

constexpr milliseconds read_patience{100};
constexpr milliseconds write_patience{30'000};

tcflag_t parity_flags(parity check) {
    switch (check) {
    case parity::odd: return PARENB | PARODD;
    case parity::even: return PARENB;
    case parity::mark: return PARENB | CMSPAR | PARODD;
    case parity::space: return PARENB | CMSPAR;
    default: return 0;
    }
}

os_rc configure(const descriptor& port, const line_settings& line) {
    termios2 host;
    if (::ioctl(port.get(), TCGETS2, &host) != 0)
        return last_host_error();
    if (line.baud_rate == 0 || line.byte_size < 5 || line.byte_size > 8)
        return OS_ERR_INVALID_PARAMETER;

    constexpr tcflag_t byte_sizes[] = {CS5, CS6, CS7, CS8};
    const bool in_band = line.flow == flow_control::xon_xoff;
    host.c_iflag = in_band ? IXON | IXOFF : 0;
    host.c_oflag = host.c_lflag = 0;
    host.c_cflag = BOTHER | CREAD | CLOCAL | byte_sizes[line.byte_size - 5] |
                   parity_flags(line.check) | (line.two_stop_bits ? CSTOPB : 0) |
                   (in_band ? 0 : CRTSCTS);
    host.c_ispeed = host.c_ospeed = line.baud_rate;
    host.c_cc[VMIN] = 1;
    host.c_cc[VTIME] = 0;
    return ::ioctl(port.get(), TCSETS2, &host) == 0 ? OS_OK : last_host_error();
}

short wait_for(const descriptor& port, short wanted, milliseconds limit) {
    pollfd watched{port.get(), wanted, 0};
    TEMP_FAILURE_RETRY(::poll(&watched, 1, deadline(limit).poll_timeout()));
    return watched.revents;
}

// A line that has gone down (EIO) moves nothing, like one that is merely still.
os_rc count_moved(ssize_t count, std::size_t& done) {
    done = count > 0 ? count : 0;
    return count >= 0 || errno == EAGAIN || errno == EIO ? OS_OK : last_host_error();
}

}  // namespace

os_rc serial_port::open(std::string_view name, const line_settings& line) {
    const auto device = device_path(name);
    if (!device)
        return OS_ERR_FILE_NOT_FOUND;
    descriptor port(::open(device->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!port)
        return errno == EBUSY ? OS_ERR_ACCESS_DENIED : last_host_error();
    if (!lock_whole(port, LOCK_EX | LOCK_NB))
        return OS_ERR_ACCESS_DENIED;
    if (const os_rc rc = configure(port, line))
        return rc;

    const int raised = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(port.get(), TIOCMBIS, &raised);
    fd_ = std::move(port);
    line_ = line;
    return OS_OK;
}

os_rc serial_port::close() {
    const int dropped = TIOCM_DTR;
    ::ioctl(fd_.get(), TIOCMBIC, &dropped);
    return fd_.close();
}

os_rc serial_port::read_settings(line_settings& line) const {
    termios2 host;
    if (::ioctl(fd_.get(), TCGETS2, &host) != 0)
        return last_host_error();
    line = line_;
    return OS_OK;
}

os_rc serial_port::read(byte_span buffer, std::size_t& done) {
    wait_for(fd_, POLLIN, read_patience);
    return count_moved(::read(fd_.get(), buffer.data(), buffer.size()), done);
}

os_rc serial_port::write(byte_view bytes, std::size_t& done) {
    wait_for(fd_, POLLOUT, write_patience);
    return count_moved(::write(fd_.get(), bytes.data(), bytes.size()), done);
}

bool serial_port::line_is_up() const {
    constexpr int needed = TIOCM_DSR | TIOCM_CAR;
    if (int lines; ::ioctl(fd_.get(), TIOCMGET, &lines) == 0)
        return (lines & needed) == needed;
    return errno == ENOTTY && !(wait_for(fd_, 0, milliseconds(0)) & POLLHUP);
}

bool serial_port::has_input() const {
    int waiting;
    // Asking first makes the host hand over what it has received but not yet queued.
    wait_for(fd_, POLLIN, milliseconds(0));
    return ::ioctl(fd_.get(), FIONREAD, &waiting) == 0 && waiting > 0;
}

}  // namespace qv::platform
