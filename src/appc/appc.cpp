#include "appc/appc.h"

#include <optional>
#include <string_view>

#include <quillmarsh/appc.h>
#include <quillmarsh/tp.h>

namespace qv::appc {
namespace {

[[gnu::used]] const char description[] = "Drumvale Office APPC DLL - uses loadable transports";

constexpr std::uint8_t version = 3;
constexpr std::int32_t outgoing_transport = 1;

// These leave the choice to the session layer.
constexpr std::int32_t any_class = 0;
constexpr std::int32_t usual_window = -1;
constexpr std::int32_t usual_retry = 0;
constexpr std::int32_t usual_timeout = -1;

constexpr std::int32_t first_gateway_transport = 100;
constexpr std::int32_t gateway_flags = SES_FLAG_TEXT | 1;
constexpr std::size_t max_gateway_name = 128;

// The suite's services listen with these arguments, and do not wait for a silent client for ever.
constexpr std::int32_t first_service = 2;
constexpr std::int32_t last_service = 9;
constexpr std::int32_t service_timeout_seconds = 480;

std::int32_t user_value = 0;

// A transport number, or a type code with a minus sign.
std::optional<std::int32_t> selector_of(std::int32_t kind) {
    switch (kind) {
    case APPC_KIND_TRANSPORT_0: return 0;
    case APPC_KIND_TRANSPORT_1: return 1;
    case APPC_KIND_TYPE_3: return -3;
    case APPC_KIND_TYPE_2: return -2;
    default: return std::nullopt;
    }
}

}  // namespace

std::int32_t allocate(std::int32_t transport, const char* partner, std::int32_t connect_value,
                      std::int32_t connect_argument, std::int32_t* conversation,
                      std::int32_t* detail) {
    std::int32_t flags = 0;
    const char* text = "";
    char gateway[max_gateway_name + 1] = {};
    if (transport >= first_gateway_transport && partner) {
        const std::string_view name = partner;
        const std::size_t slash = name.find('/');
        name.substr(0, slash).copy(gateway, max_gateway_name);
        if (slash != name.npos)
            text = partner + slash + 1;
        partner = gateway;
        flags = gateway_flags;
    }
    return SES_allocate(flags, transport, partner, connect_value, connect_argument, any_class,
                        usual_window, usual_retry, usual_timeout, user_value, *text != '\0', text,
                        conversation, detail);
}

void set_user_value(std::int32_t value) {
    user_value = value;
}

std::int32_t init_transports(const char* path, std::int32_t* detail, std::int32_t* failing_number) {
    return TP_init(path, detail, failing_number);
}

}  // namespace qv::appc

using namespace qv::appc;

int32_t APPC_allocate(int32_t, const char* partner, int32_t connect_value, int32_t connect_argument,
                      int32_t* conversation, int32_t* result, int32_t* detail) {
    return *result = allocate(outgoing_transport, partner, connect_value, connect_argument,
                              conversation, detail);
}

int32_t APPC_wait_attach(int32_t kind, int32_t listen_argument, int32_t wait_seconds,
                         int32_t* conversation, int32_t* result, int32_t* detail) {
    const auto selector = selector_of(kind);
    if (!selector) {
        *detail = APPC_DETAIL_BAD_KIND;
        return *result = SES_NO_SESSION;
    }
    const bool is_service = listen_argument >= first_service && listen_argument <= last_service;
    *result = SES_wait_attach(*selector, listen_argument, wait_seconds,
                              is_service ? service_timeout_seconds : 0, 0, conversation, detail);
    std::int32_t flags = 0;
    if (*result == SES_OK)
        *result = SES_bind_attach(0, *conversation, any_class, usual_window, &flags, nullptr,
                                  nullptr, detail);
    return *result;
}

int32_t APPC_send_data(int32_t conversation, const void* record, int32_t length, int last_in_turn,
                       int32_t* result, int32_t* detail) {
    return *result = SES_send_data(conversation, record, length, last_in_turn, detail);
}

int32_t APPC_send_error(int32_t conversation, int32_t* result, int32_t* detail) {
    return *result = SES_send_error(conversation, detail);
}

int32_t APPC_receive_and_wait(int32_t conversation, void* buffer, int32_t* length, int32_t* what,
                              int32_t* result, int32_t* detail) {
    return *result = SES_receive_and_wait(conversation, buffer, length, what, detail);
}

int32_t APPC_deallocate(int32_t conversation, int32_t type, int32_t* result, int32_t* detail) {
    *detail = 0;
    return *result = type == APPC_END_LOCAL ? SES_OK : SES_deallocate(conversation, type, detail);
}

int32_t APPC_get_used_buffers() {
    return SES_get_used_resources();
}

uint8_t APPC_get_version() {
    return version;
}

void APPC_init_module() {}
void APPC_close_module() {}
void APPC_set_trace() {}
void APPC_set_temp_version() {}
