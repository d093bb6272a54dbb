// The operations of the transport NB. A detail is the platform's error number.
#include <map>
#include <new>

#include <quillmarsh/transport.h>

#include "base/status.h"
#include "base/text.h"
#include "platform/machine.h"
#include "standins/netbios/channel.h"
#include "standins/netbios/names.h"

namespace qv::netbios {
namespace {

constexpr std::int32_t type_code = 1;

// A connection's context. The layer copies contexts, so this is a number that is never used again.
using channel_id = std::uint64_t;

// Process-wide tables behind the operations below. Each map owns what it holds, so erasing an
// entry ends that channel or listener. Ids start at 1, since last_id is raised before use.
struct plug_in_state {
    std::map<channel_id, channel> channels;
    channel_id last_id = 0;
    std::map<std::int32_t, listener> listeners;  // by listen argument
};

plug_in_state state;

channel_id& id_in(void* context) {
    return *static_cast<channel_id*>(context);
}

// Gives null once a failed send or a close has erased the channel. Receive and send turn that into
// OS_ERR_BROKEN_PIPE, so an outdated copy of a context cannot reach another connection.
channel* channel_of(void* context) {
    const auto found = state.channels.find(id_in(context));
    return found == state.channels.end() ? nullptr : &found->second;
}

// Makes a channel of the socket that `open` gives.
template <typename Open>
os_rc open_channel(void* context, std::int32_t* unit_size_hint, Open open) {
    // The callback runs inside the try as well, so memory that runs out while a listener or a name
    // is made is also reported as an error number and does not leave as an exception.
    try {
        platform::descriptor socket;
        QV_TRY(open(socket));
        state.channels.try_emplace(++state.last_id, std::move(socket));
    } catch (const std::bad_alloc&) {
        return OS_ERR_NO_MEMORY;
    }
    // The context and the hint are written only after the channel is in the map; after a failure
    // the caller's context keeps its old bytes.
    id_in(context) = state.last_id;
    *unit_size_hint = max_message_length;
    return OS_OK;
}

std::int32_t listen(std::int32_t, void* context, std::int32_t listen_argument, std::int32_t wait_ms,
                    std::int32_t, std::int32_t* unit_size_hint, std::int32_t* detail) {
    *detail = open_channel(context, unit_size_hint, [&](platform::descriptor& socket) {
        // The first listen on an argument opens its name, and later ones reuse that listener until
        // terminate. It enters the map only once it is open, so a name that failed to open is
        // tried afresh next time.
        if (!state.listeners.contains(listen_argument)) {
            listener name;
            QV_TRY(name.open(listen_argument));
            state.listeners.emplace(listen_argument, std::move(name));
        }
        // Zero and negative waits both mean no limit.
        const auto wait = wait_ms > 0 ? platform::milliseconds(wait_ms) : platform::forever;
        return state.listeners[listen_argument].accept(wait, socket);
    });
    // A wait that runs out is an ordinary outcome with a code of its own. The listener stays open
    // for the next call.
    return *detail == OS_OK ? TP_OK : *detail == OS_ERR_TIMEOUT ? TP_NO_CALLER : TP_SETUP_FAILED;
}

std::int32_t connect(std::int32_t, void* context, const char* partner, std::int32_t connect_value,
                     std::int32_t, std::int32_t, std::int32_t* unit_size_hint,
                     std::int32_t* detail) {
    *detail = open_channel(context, unit_size_hint, [&](platform::descriptor& socket) {
        // Without a partner name the call goes to this computer.
        const std::string_view name = text_or_empty(partner);
        return call(name.empty() ? platform::computer_name() : name, connect_value, socket);
    });
    return *detail == OS_OK ? TP_OK : *detail == OS_ERR_NETWORK_PATH ? TP_UNREACHABLE : TP_FAILED;
}

std::int32_t bad_length(std::int32_t* detail) {
    *detail = OS_ERR_INVALID_PARAMETER;
    return TP_BAD_ARGUMENT;
}

std::int32_t receive(std::int32_t, void* context, void* buffer, std::int32_t size,
                     std::int32_t* received, std::int32_t, std::int32_t* detail) {
    // The size is checked before the cast, as a negative one would become a huge unsigned length.
    if (size <= 0)
        return bad_length(detail);
    channel* const open = channel_of(context);
    std::size_t count = 0;
    *detail = open ? open->receive(writable_bytes_at(buffer, std::size_t(size)), count)
                   : OS_ERR_BROKEN_PIPE;
    *received = std::int32_t(count);
    // Unlike send, a failed receive leaves the channel in the map; close or terminate removes it.
    return *detail == OS_OK ? TP_OK : TP_CONNECTION_GONE;
}

std::int32_t send(std::int32_t, void* context, const void* data, std::int32_t length,
                  std::int32_t* count, std::int32_t, std::int32_t* detail) {
    // One comparison refuses both ends: -1 turns into the largest size_t and so exceeds the
    // maximum. A length of 0 passes.
    if (std::size_t(length) > max_message_length)
        return bad_length(detail);
    channel* const open = channel_of(context);
    *detail = open ? open->send(bytes_at(data, std::size_t(length))) : OS_ERR_BROKEN_PIPE;
    if (*detail == OS_OK) {
        *count = length;
        return TP_OK;
    }
    // After a failed send, a timeout included, the connection is given up: the next receive or
    // send on this context finds no channel.
    state.channels.erase(id_in(context));
    return *detail == OS_ERR_TIMEOUT ? TP_TIMED_OUT : TP_CONNECTION_GONE;
}

std::int32_t close(std::int32_t, void* context, std::int32_t* detail) {
    // Erasing an absent id does nothing, so a close after a failed send still succeeds.
    state.channels.erase(id_in(context));
    *detail = OS_OK;
    return TP_OK;
}

void terminate(std::int32_t) {
    // last_id is not reset, so contexts from before a terminate match no later channel.
    state.channels.clear();
    state.listeners.clear();
}

}  // namespace
}  // namespace qv::netbios

using namespace qv;

// NB_REGISTER fills in the layer's table of operations and tells it how many bytes of context to
// keep for each connection. Its parameters hide the functions and the constant of the same names,
// hence the netbios:: before each.
QV_BEGIN_C

int32_t NB_REGISTER(int32_t number_plus_one, int32_t* handle, const char*, tp_listen_fn* listen,
                    tp_connect_fn* connect, tp_receive_fn* receive, tp_send_fn* send,
                    tp_close_fn* close, tp_terminate_fn* terminate, int32_t* context_size,
                    int32_t* type_code, uint32_t* flags, int32_t* detail) {
    *handle = number_plus_one;
    *listen = netbios::listen;
    *connect = netbios::connect;
    *receive = netbios::receive;
    *send = netbios::send;
    *close = netbios::close;
    *terminate = netbios::terminate;
    *context_size = sizeof(netbios::channel_id);
    *type_code = netbios::type_code;
    *flags = TP_FLAG_WAITS_FOR_DATA;
    *detail = OS_OK;
    return TP_OK;
}

int32_t NB_GET_ADDRESS(int32_t, char* text, int32_t size, int32_t* detail) {
    *detail = OS_OK;
    // set_field fails if the name and its terminator do not fit, and that replaces the OS_OK
    // stored above with the length error.
    if (size > 0 && set_field({text, std::size_t(size)}, platform::computer_name()))
        return TP_OK;
    return netbios::bad_length(detail);
}

QV_END_C
