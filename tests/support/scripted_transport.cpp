#include "support/scripted_transport.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>

#include "base/text.h"
#include "platform/rycrt.h"
#include "support/network.h"

namespace qv::test {
namespace {

transport_script script;

int32_t open(std::string call, int32_t* unit_size_hint) {
    script.calls.push_back(std::move(call));
    *unit_size_hint = script.unit_size_hint;
    if (script.openings.empty())
        return TP_OK;
    const int32_t answer = script.openings.front();
    script.openings.pop_front();
    return answer;
}

int32_t listen(int32_t handle, void*, int32_t argument, int32_t wait_ms, int32_t, int32_t* hint,
               int32_t*) {
    return open(format("listen %d %d %d", handle, argument, wait_ms), hint);
}

int32_t connect(int32_t handle, void*, const char* partner, int32_t value, int32_t, int32_t user,
                int32_t* hint, int32_t*) {
    return open(format("connect %d %s %d %d", handle, partner ? partner : "-", value, user), hint);
}

int32_t receive(int32_t, void*, void* buffer, int32_t size, int32_t* received, int32_t, int32_t*) {
    if (script.incoming.empty())
        return script.when_silent;
    byte_vector& message = script.incoming.front();
    *received = std::min(size, int32_t(message.size()));
    copy_bytes(buffer, {message.data(), std::size_t(*received)});
    message.erase(message.begin(), message.begin() + *received);
    if (message.empty())
        script.incoming.pop_front();
    return TP_OK;
}

int32_t send(int32_t, void*, const void* data, int32_t length, int32_t*, int32_t, int32_t*) {
    append(script.sent.emplace_back(), bytes_at(data, std::size_t(length)));
    return script.send_result;
}

int32_t close(int32_t handle, void*, int32_t*) {
    script.calls.push_back(format("close %d", handle));
    return TP_OK;
}

void terminate(int32_t handle) {
    script.calls.push_back(format("terminate %d", handle));
}

int32_t enrol(int32_t number_plus_one, int32_t* handle, const char* options, tp_listen_fn* listens,
              tp_connect_fn* connects, tp_receive_fn* receives, tp_send_fn* sends,
              tp_close_fn* closes, tp_terminate_fn* terminates, int32_t*, int32_t* type_code,
              uint32_t* flags, int32_t*) {
    script.calls.push_back(format("register %d %s", number_plus_one, options ? options : "-"));
    std::tie(*handle, *type_code, *flags) =
        std::tie(number_plus_one, script.type_code, script.flags);
    std::tie(*listens, *connects, *receives, *sends, *closes, *terminates) =
        std::make_tuple(listen, connect, receive, send, close, terminate);
    return text_or_empty(options) == "fail" ? 77 : TP_OK;
}

int32_t get_address(int32_t handle, char* text, int32_t size, int32_t*) {
    set_field({text, std::size_t(size)}, format("script:%d", handle));
    return TP_OK;
}

bool install() {
    put_plug_in(this_machine(), "tests/support/ryttst.dll");
    this_machine().write("C:\\ry.ini", "[TRANSPORT]\r\n1=TST\r\n");
    ry_library library = nullptr;
    ry_function forward = nullptr;
    if (RyLoadDLL("RYTTST", &library) || RyLoadDLLFunction(library, "TST_FORWARD", &forward))
        throw std::runtime_error("the scripted transport cannot be loaded");
    reinterpret_cast<void (*)(tp_register_fn, tp_get_address_fn)>(forward)(enrol, get_address);
    return true;
}

}  // namespace

transport_script& scripted_transport() {
    [[maybe_unused]] static const bool installed = install();
    return script;
}

void script_connect_pdu(std::uint8_t window) {
    scripted_transport().incoming.push_back({0, 3, 1, 4, 2, window});
}

void script_messages(byte_view bytes) {
    for (byte_reader in(bytes); !in.at_end();) {
        const std::size_t length = in.read<be16>();
        append(scripted_transport().incoming.emplace_back(),
               in.take(std::min(length, in.rest().size())));
    }
}

}  // namespace qv::test
