#include "standins/netbios/channel.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include "base/status.h"
#include "platform/clock.h"

namespace qv::netbios {
namespace {

using namespace std::chrono_literals;

constexpr platform::milliseconds receive_wait = 1s;
constexpr platform::milliseconds send_limit = 240s;
constexpr std::size_t input_size = sizeof(message_header) + max_message_length;

// The socket itself limits the wait, so that a receive is one system call.
void limit_receives(int socket) {
    using std::chrono::microseconds;
    const auto wait = std::max<microseconds>(
        duration_cast<microseconds>(*platform::deadline(receive_wait).host_time_left()), 1ms);
    const timeval limit{.tv_sec = wait / 1s, .tv_usec = (wait % 1s).count()};
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

os_rc await_room(int socket) {
    const platform::deadline end(send_limit);
    pollfd watched{.fd = socket, .events = POLLOUT};
    while (poll(&watched, 1, end.poll_timeout()) <= 0)
        if (end.passed())
            return OS_ERR_TIMEOUT;
    return OS_OK;
}

}  // namespace

channel::channel(platform::descriptor socket)
    : socket_(std::move(socket)), input_(new std::uint8_t[input_size]) {
    fcntl(socket_.get(), F_SETFL, 0);
    limit_receives(socket_.get());

    // A local socket has no use for these.
    const int on = 1;
    setsockopt(socket_.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setsockopt(socket_.get(), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
}

os_rc channel::send(byte_view message) {
    const message_header header{std::uint16_t(message.size())};
    byte_view head = bytes_of(header);
    while (!head.empty() || !message.empty()) {
        iovec parts[] = {{const_cast<std::uint8_t*>(head.data()), head.size()},
                         {const_cast<std::uint8_t*>(message.data()), message.size()}};
        const msghdr both{.msg_iov = parts, .msg_iovlen = std::size(parts)};
        const ssize_t sent = sendmsg(socket_.get(), &both, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0) {
            const std::size_t of_head = std::min(std::size_t(sent), head.size());
            head = head.subspan(of_head);
            message = message.subspan(std::size_t(sent) - of_head);
        } else if (errno == EAGAIN || errno == EINTR) {
            QV_TRY(await_room(socket_.get()));
        } else {
            return OS_ERR_BROKEN_PIPE;
        }
    }
    return OS_OK;
}

os_rc channel::receive(byte_span buffer, std::size_t& received) {
    if (left_in_message_ == 0 && !start_message()) {
        QV_TRY(read_more());
        start_message();
    }
    received = std::min(left_in_message_, buffer.size());
    copy_bytes(buffer.data(), {input_.get() + begin_, received});
    begin_ += received;
    left_in_message_ -= received;
    return OS_OK;
}

// Steps over the next header if all of its message has arrived.
bool channel::start_message() {
    byte_reader in({input_.get() + begin_, end_ - begin_});
    const std::size_t length = in.take(in.read<message_header>().length).size();
    if (!in.ok())
        return false;
    begin_ += sizeof(message_header);
    left_in_message_ = length;
    return true;
}

os_rc channel::read_more() {
    copy_bytes(input_.get(), {input_.get() + begin_, end_ - begin_});
    end_ -= std::exchange(begin_, 0);
    const ssize_t count = recv(socket_.get(), &input_[end_], input_size - end_, 0);
    if (count > 0)
        end_ += std::size_t(count);
    else if (count == 0 || (errno != EAGAIN && errno != EINTR))
        return OS_ERR_BROKEN_PIPE;
    return OS_OK;
}

}  // namespace qv::netbios
