#include "standins/netbios/names.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <netdb.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "base/status.h"
#include "base/text.h"
#include "platform/machine.h"
#include "platform/path.h"

namespace qv::netbios {
namespace {

using platform::descriptor;
using platform::last_host_error;

constexpr std::string_view section = "network";
constexpr platform::milliseconds connect_limit = std::chrono::seconds(10);
constexpr int socket_flags = SOCK_NONBLOCK | SOCK_CLOEXEC;

// ---- The network folder ----

os_rc open_network_folder(descriptor& folder) {
    const auto configured = platform::machine_settings().get(section, "folder");
    const std::string path = configured.value_or(format("/tmp/quillmarsh-network-%u", geteuid()));
    mkdir(path.c_str(), S_IRWXU);
    folder = descriptor(
        ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (configured ? 0 : O_NOFOLLOW)));
    struct stat status {};
    if (!folder || fstat(folder.get(), &status) != 0)
        return last_host_error();

    // Anyone could have made the default folder before us.
    const bool is_private = status.st_uid == geteuid() && !(status.st_mode & (S_IRWXG | S_IRWXO));
    return configured || is_private ? OS_OK : OS_ERR_ACCESS_DENIED;
}

struct local_address {
    descriptor folder;
    std::string file_name;
    sockaddr_un address{.sun_family = AF_UNIX};

    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address); }
};

os_rc find_local_address(std::string_view computer, std::int32_t number, local_address& found) {
    if (computer.empty() || std::ranges::any_of(computer, platform::is_separator))
        return OS_ERR_INVALID_NAME;
    QV_TRY(open_network_folder(found.folder));
    found.file_name = format("%s.%d", to_upper(computer).c_str(), number);

    // A socket's path is short; through the open folder, the folder's own may have any length.
    const auto path = format("/proc/self/fd/%d/%s", found.folder.get(), found.file_name.c_str());
    return set_field(found.address.sun_path, path) ? OS_OK : OS_ERR_INVALID_NAME;
}

os_rc call_locally(std::string_view computer, std::int32_t number, descriptor& socket) {
    local_address partner;
    QV_TRY(find_local_address(computer, number, partner));
    socket = descriptor(::socket(AF_UNIX, SOCK_STREAM | socket_flags, 0));
    if (!socket)
        return last_host_error();
    const bool connected = connect(socket.get(), partner.get(), sizeof partner.address) == 0;
    return connected ? OS_OK : OS_ERR_NETWORK_PATH;
}

// ---- TCP ----

using address_list = std::unique_ptr<addrinfo, void (*)(addrinfo*)>;

// A setting is "host:port" or "[host]:port", and the number is added to the port.
os_rc resolve(std::string_view setting, std::int32_t number, address_list& addresses) {
    const std::size_t colon = setting.rfind(':');
    const auto base =
        colon == setting.npos ? std::nullopt : leading_number(setting.substr(colon + 1));
    const std::int64_t port = std::int64_t(base.value_or(0)) + number;
    if (!base || port < 1 || port > std::numeric_limits<std::uint16_t>::max())
        return OS_ERR_INVALID_PARAMETER;

    const std::string host(trim(setting.substr(0, colon), "[]"));
    const addrinfo hints{.ai_flags = AI_NUMERICSERV, .ai_socktype = SOCK_STREAM};
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return OS_ERR_NETWORK_PATH;
    addresses.reset(found);
    return OS_OK;
}

bool connect_in_time(const descriptor& socket, const addrinfo& address) {
    if (connect(socket.get(), address.ai_addr, address.ai_addrlen) != 0 && errno != EINPROGRESS)
        return false;
    pollfd watched{.fd = socket.get(), .events = POLLOUT};
    return poll(&watched, 1, platform::deadline(connect_limit).poll_timeout()) > 0 &&
           watched.revents == POLLOUT;
}

os_rc call_remotely(std::string_view setting, std::int32_t number, descriptor& socket) {
    address_list addresses(nullptr, freeaddrinfo);
    QV_TRY(resolve(setting, number, addresses));
    for (const addrinfo* address = addresses.get(); address; address = address->ai_next) {
        socket = descriptor(::socket(address->ai_family, SOCK_STREAM | socket_flags, 0));
        if (socket && connect_in_time(socket, *address))
            return OS_OK;
    }
    return OS_ERR_NETWORK_PATH;
}

// A holder that has not written its machine yet is taken for one of this machine, whose name is
// free again in a moment; another machine's is known once it has written.
bool held_by_this_machine(const descriptor& lock) {
    const std::string& machine = platform::machine_folder();
    std::string holder(machine.size() + 1, '\0');
    const ssize_t count = pread(lock.get(), holder.data(), holder.size(), 0);
    return count <= 0 || std::string_view(holder.data(), std::size_t(count)) == machine;
}

os_rc listen_at(const sockaddr* address, socklen_t size, descriptor& socket) {
    socket = descriptor(::socket(address->sa_family, SOCK_STREAM | socket_flags, 0));
    const int on = 1;
    if (socket && setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
        bind(socket.get(), address, size) == 0 && listen(socket.get(), SOMAXCONN) == 0)
        return OS_OK;
    return errno == EADDRINUSE ? OS_ERR_ALREADY_EXISTS : last_host_error();
}

}  // namespace

os_rc call(std::string_view computer, std::int32_t number, descriptor& socket) {
    const auto address =
        platform::machine_settings().get(section, "partner." + std::string(computer));
    return address ? call_remotely(*address, number, socket)
                   : call_locally(computer, number, socket);
}

os_rc listener::open(std::int32_t number) {
    local_address own;
    QV_TRY(find_local_address(platform::computer_name(), number, own));

    // The lock ends with its holder, so a socket without one is a leftover.
    name_lock_ = descriptor(openat(own.folder.get(), (own.file_name + ".lock").c_str(),
                                   O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (!name_lock_)
        return last_host_error();
    if (!platform::lock_whole(name_lock_, LOCK_EX | LOCK_NB))
        return held_by_this_machine(name_lock_) ? OS_ERR_ALREADY_EXISTS : OS_ERR_DUPLICATE_NAME;
    // The lock names its machine, so that another with the same name can be told apart.
    const std::string& machine = platform::machine_folder();
    if (ftruncate(name_lock_.get(), 0) != 0 ||
        pwrite(name_lock_.get(), machine.data(), machine.size(), 0) != ssize_t(machine.size()))
        return last_host_error();
    unlinkat(own.folder.get(), own.file_name.c_str(), 0);
    QV_TRY(listen_at(own.get(), sizeof own.address, sockets_[0]));

    const auto setting = platform::machine_settings().get(section, "listen");
    if (!setting)
        return OS_OK;
    address_list addresses(nullptr, freeaddrinfo);
    QV_TRY(resolve(*setting, number, addresses));
    return listen_at(addresses->ai_addr, addresses->ai_addrlen, sockets_[1]);
}

// The limit is the host's time: a clock that runs fast for tests would hang up on callers that are
// merely slow.
void listener::drop_callers_that_said_nothing() {
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(
        held_, [&](const held_caller& caller) { return now - caller.since > first_message_limit; });
}

void listener::take_callers(int listening) {
    for (;;) {
        descriptor caller(accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!caller)
            return;
        if (held_.size() >= most_held)
            held_.erase(held_.begin());
        held_.push_back({std::move(caller), std::chrono::steady_clock::now()});
    }
}

os_rc listener::accept(platform::milliseconds wait, descriptor& socket) {
    const platform::deadline end(wait);
    do {
        drop_callers_that_said_nothing();
        // Taking turns keeps the callers of one socket from starving those of the other.
        std::swap(sockets_[0], sockets_[1]);
        std::vector<pollfd> watched = {{.fd = sockets_[0].get(), .events = POLLIN},
                                       {.fd = sockets_[1].get(), .events = POLLIN}};
        for (const held_caller& caller : held_)
            watched.push_back({.fd = caller.socket.get(), .events = POLLIN});
        // Woken at least once a second, to let go of callers that have said nothing.
        const int timeout = end.poll_timeout();
        if (poll(watched.data(), watched.size(), timeout < 0 || timeout > 1000 ? 1000 : timeout) <
                0 &&
            errno != EINTR)
            return last_host_error();
        for (std::size_t at = 2; at < watched.size(); ++at) {
            if (watched[at].revents == 0)
                continue;
            // The first that has sent, or hung up, which the session then sees.
            socket = std::move(held_[at - 2].socket);
            held_.erase(held_.begin() + std::ptrdiff_t(at - 2));
            return OS_OK;
        }
        for (std::size_t at = 0; at < 2; ++at)
            if (watched[at].revents != 0)
                take_callers(watched[at].fd);
    } while (!end.passed());
    return OS_ERR_TIMEOUT;
}

}  // namespace qv::netbios
