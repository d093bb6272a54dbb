// Turns any status of the system into a line of text.
#include <string>

#include <quillmarsh/commo.h>

#include "base/text.h"
#include "common/status/api_texts.h"
#include "common/status/communication_texts.h"
#include "common/status/engine_texts.h"
#include "platform/messages.h"

namespace qv::common {
namespace {

struct code_range {
    std::int32_t lowest, highest;

    constexpr bool holds(std::int32_t code) const { return code >= lowest && code <= highest; }
};

constexpr code_range netbios_codes{255, 335};
constexpr code_range database_codes{-199, -11};
constexpr std::int32_t objix_ok = -10;
constexpr std::int32_t objst_ok = -99;
constexpr std::int32_t network_not_started = 2138;
constexpr std::int32_t first_service_api_code = 100;
constexpr std::int32_t datacomm_code_mask = 0xFFF;
constexpr std::size_t longest_system_message = 80;

struct service_api {
    error_source source;
    const char* prefix;
    std::span<const code_text> texts;
};

constexpr service_api service_apis[] = {
    {ERROR_SOURCE_API_SESSION, "API (session) error:", {}},
    {ERROR_SOURCE_API_DIRECTORY, "API (directory) error:", directory_api_texts},
    {ERROR_SOURCE_API_LIBRARY, "API (library) error:", {}},
    {ERROR_SOURCE_API_MAIL, "API (mail) error:", mail_api_texts},
    {ERROR_SOURCE_API_CALENDAR, "API (calendar) error:", {}},
    {ERROR_SOURCE_API_SYSTEM, "API (system) error:", system_api_texts},
};

std::string number_form(const char* prefix, std::int32_t number) {
    return format("%s%d(0x%04X)", prefix, number, std::uint16_t(number));
}

std::string pair_form(const std::string& prefix, std::int32_t code, std::int32_t detail) {
    return prefix + number_form(" mst=", code) + number_form(" dst=", detail);
}

std::string os_text(std::int32_t code);

std::string objix_text(std::int32_t code) {
    if (code > objix_ok)
        return os_text(code);
    const char* text = find_text(objix_texts, code);
    return text ? format("OBJIX error %d:%s", code, text) : number_form("OBJIX error:", code);
}

std::string objst_text(std::int32_t code) {
    if (code > 0)
        return os_text(code);
    const char* text = code < objst_ok ? find_text(objst_texts, code) : nullptr;
    return text ? format("OBJST error %d:%s", code, text) : number_form("OBJST error:", code);
}

std::string database_text(std::int32_t code) {
    return code < objst_ok ? objst_text(code) : objix_text(code);
}

std::string netbios_text(std::int32_t code) {
    const char* text = find_text(netbios_texts, code);
    return "NetBIOS error: " + (text ? text : format("0x%02X", code - netbios_codes.lowest));
}

std::string transport_text(std::int32_t code) {
    if (const char* text = find_text(appc_texts, code))
        return text;
    if (code == network_not_started)
        return "NetBIOS error: network software not started";
    return os_text(code == 0 ? netbios_codes.lowest : code);
}

std::string os_text(std::int32_t code) {
    if (code == OS_OK || code == OS_FAILED)
        return number_form("Undefined OS error:", code);
    if (netbios_codes.holds(code))
        return netbios_text(code);
    if (database_codes.holds(code))
        return database_text(code);

    std::string_view message = platform::error_message(code);
    if (message.empty() || message.size() > longest_system_message)
        return number_form("OS error:", code);
    if (message.ends_with('.'))
        message.remove_suffix(1);
    return "OS error:'" + std::string(message) + "'";
}

std::string datacomm_text(std::int32_t status) {
    constexpr const char* prefix = "DataComm error:";
    const char* name = datacomm_status_name(status);
    return name ? std::string(prefix) + name : number_form(prefix, status);
}

std::string detail_text(api_detail kind, std::int32_t detail) {
    switch (kind) {
    case api_detail::none: break;
    case api_detail::datacomm: return ", " + datacomm_text(detail);
    case api_detail::os: return ", " + os_text(detail);
    case api_detail::transport: return ", " + transport_text(detail);
    case api_detail::number: return format(", detail status:%d", detail);
    case api_detail::parameter:
        if (detail != 0)
            return format(", parameter:%d, field:%d", std::uint8_t(detail),
                          std::uint8_t(detail >> 8));
    }
    return {};
}

std::string general_text(std::int32_t code, std::int32_t detail) {
    if (std::uint32_t(code) >= std::size(general_api_texts))
        return pair_form("API error:", code, detail);
    const general_api_text& row = general_api_texts[code];
    return row.text + detail_text(row.detail, detail);
}

std::string api_text(error_source source, std::int32_t code, std::int32_t detail) {
    for (const service_api& api : service_apis) {
        if (api.source != source || code < first_service_api_code)
            continue;
        const char* text = find_text(api.texts, code);
        return text ? text : pair_form(api.prefix, code, detail);
    }
    return general_text(code, detail);
}

std::string any_text(error_source source, std::int32_t code, std::int32_t detail) {
    switch (source) {
    case ERROR_SOURCE_OS: return os_text(code);
    case ERROR_SOURCE_TRANSPORT: return transport_text(code);
    case ERROR_SOURCE_DATABASE: return database_text(code);
    }
    if (source >= ERROR_SOURCE_API_SESSION && source <= ERROR_SOURCE_API_GENERAL)
        return api_text(source, code, detail);
    return pair_form(format("Subsystem %d error: ", source), code, detail);
}

char* deliver(std::string_view text, char* buffer) {
    copy_out(buffer, text.substr(0, ERROR_TEXT_SIZE - 1));
    return buffer;
}

}  // namespace
}  // namespace qv::common

using namespace qv::common;

const char* error_text(error_source source, int32_t code, int32_t detail) {
    static char buffer[ERROR_TEXT_SIZE];
    return error_text_into(source, code, detail, buffer);
}

char* error_text_into(error_source source, int32_t code, int32_t detail, char* buffer) {
    return deliver(any_text(source, code, detail), buffer);
}

char* os_error_text(int32_t code, char* buffer) {
    return deliver(os_text(code), buffer);
}

char* transport_error_text(int32_t code, char* buffer) {
    return deliver(transport_text(code), buffer);
}

char* database_error_text(int32_t code, char* buffer) {
    return deliver(database_text(code), buffer);
}

char* objix_error_text(int32_t code, char* buffer) {
    return deliver(objix_text(code), buffer);
}

char* objst_error_text(int32_t code, char* buffer) {
    return deliver(objst_text(code), buffer);
}

char* datacomm_error_text(int32_t status, char* buffer) {
    return deliver(datacomm_text(status), buffer);
}

char* api_subsystem_error_text(error_source source, int32_t code, int32_t detail, char* buffer) {
    return deliver(api_text(source, code, detail), buffer);
}

char* api_error_text(int32_t code, int32_t detail, char* buffer) {
    return deliver(general_text(code, detail), buffer);
}

const char* datacomm_status_name(int32_t status) {
    return find_text(datacomm_names, status & datacomm_code_mask);
}
