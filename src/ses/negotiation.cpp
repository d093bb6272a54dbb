// How a session begins, on the calling and on the accepting side.
#include <algorithm>
#include <array>
#include <limits>
#include <optional>

#include <quillmarsh/ses.h>
#include <quillmarsh/tp.h>

#include "base/status.h"
#include "base/text.h"
#include "ses/connect_pdu.h"
#include "ses/session.h"
#include "tp/transports.h"

namespace qv::ses {
namespace {

using tp::fail;
using pdu_buffer = std::array<std::uint8_t, max_pdu_length>;

constexpr std::int32_t default_window = 10;
constexpr std::int32_t default_retry_seconds = 5;

std::uint8_t class_or_default(std::int32_t unit_class) {
    return unit_class >= 1 && unit_class <= largest_class ? std::uint8_t(unit_class)
                                                          : largest_class;
}

std::uint8_t lowered_to_suit(std::uint8_t unit_class, std::int32_t hint) {
    while (unit_class > 1 && hint < std::int32_t(unit_size_of(unit_class)))
        --unit_class;
    return unit_class;
}

std::uint8_t window_or_default(std::int32_t window) {
    constexpr std::int32_t widest = std::numeric_limits<std::uint8_t>::max();
    return std::uint8_t(window < 0 ? default_window : std::min(window, widest));
}

// No flags at all count as the lowest one.
std::int32_t effective(std::int32_t flags) {
    return flags == 0 ? 1 : flags;
}

struct transport_range {
    std::int32_t first;
    std::int32_t count;
};

// A negative selector asks for the first transport of that type code.
std::optional<transport_range> select_transport(std::int32_t selector, std::int32_t* detail) {
    if (selector >= 0)
        return transport_range{selector, 1};

    // The enumeration passes nothing of ours to its callback.
    static std::int64_t wanted_type;
    static std::optional<transport_range> found;
    wanted_type = -std::int64_t(selector);
    found.reset();
    TP_enum_transports(
        [](std::int32_t number, const char*, std::int32_t type_code, std::uint32_t flags) {
            const auto count = std::int32_t(flags >> TP_FLAG_NUMBERS_SHIFT);
            if (!found && type_code == wanted_type)
                found = {number, number > 1 && count > 0 ? count : 1};
        },
        detail);
    if (!found)
        *detail = TP_DETAIL_NOT_REGISTERED;
    return found;
}

std::int32_t allocation_result(std::int32_t transport_result) {
    switch (transport_result) {
    case TP_OK: return SES_OK;
    case TP_UNREACHABLE: return SES_UNREACHABLE;
    case TP_TIMED_OUT:
    case TP_PARTNER_BUSY: return SES_NO_ANSWER;
    default: return SES_ALLOCATE_FAILED;
    }
}

void agree(ses_session& session, session_state state, const ses_connect_pdu& answer,
           std::uint8_t partner_version) {
    session.state = state;
    session.partner_version = partner_version;
    session.unit_class = class_or_default(answer.unit_class);
    session.window = answer.window;
    session.flags = answer.flags;
}

std::int32_t ask(ses_session& session, const ses_connect_pdu& request, std::int32_t* detail) {
    pdu_buffer buffer;
    const byte_view sent = write_pdu(request, buffer);
    std::int32_t count = 0;
    QV_TRY(allocation_result(
        TP_send(session.connection, sent.data(), std::int32_t(sent.size()), &count, detail)));

    std::size_t received = 0;
    if (receive_unit(session, buffer, received, detail) != SES_OK)
        return SES_NO_ANSWER;
    const ses_connect_pdu answer = read_pdu({buffer.data(), received});
    if (effective(request.flags) != effective(answer.flags))
        return SES_REFUSED;
    agree(session, session_state::send, answer, answer.version);
    return SES_OK;
}

// `answer` comes with the most that this side grants.
std::int32_t grant(ses_session& session, ses_connect_pdu answer, const ses_connect_pdu& request,
                   std::int32_t* detail) {
    answer.unit_class = std::min(answer.unit_class, class_or_default(request.unit_class));
    answer.window = answer.window == 0 ? request.window : std::min(answer.window, request.window);
    const bool refused = answer.flags != 0 && !(answer.flags & effective(request.flags));
    answer.flags = refused ? refusing_flags : answer.flags & effective(request.flags);

    pdu_buffer buffer;
    QV_TRY(send_unit(session, write_pdu(answer, buffer), detail));
    if (refused)
        return SES_REFUSED;
    agree(session, session_state::receive, answer, request.version);
    return SES_OK;
}

// The result of a listen, or nothing when it is worth another.
std::optional<std::int32_t> attach_result(std::int32_t transport_result, std::int32_t detail) {
    switch (transport_result) {
    case TP_OK: return SES_OK;
    case TP_NO_CALLER: return SES_NO_CALLER;
    case TP_SETUP_FAILED:
    case TP_NO_MEMORY:
    case TP_BAD_ARGUMENT:
    case TP_NOT_REGISTERED: return SES_NO_SESSION;
    default:
        if (transport_result == TP_FAILED && detail == TP_DETAIL_TIMED_OUT)
            return SES_NO_SESSION;
        return std::nullopt;
    }
}

}  // namespace
}  // namespace qv::ses

using namespace qv;
using namespace qv::ses;

int32_t SES_allocate(int32_t flags, int32_t transport, const char* partner, int32_t connect_value,
                     int32_t connect_argument, int32_t unit_class, int32_t window,
                     int32_t retry_seconds, int32_t timeout_seconds, int32_t user_value,
                     uint8_t text_byte, const char* text, int32_t* session, int32_t* detail) {
    *detail = 0;
    ses_connect_pdu request{class_or_default(unit_class), protocol_version,
                            window_or_default(window), std::uint16_t(flags), text_byte};
    if (flags & SES_FLAG_TEXT)
        request.text = text_or_empty(text);
    if (request.text.size() > SES_MAX_TEXT_LENGTH)
        return fail(SES_ALLOCATE_FAILED, SES_DETAIL_BAD_LENGTH, detail);
    const auto range = select_transport(transport, detail);
    if (!range)
        return SES_ALLOCATE_FAILED;

    std::int32_t index = 0;
    ses_session* const added = add_session(index);
    if (!added)
        return fail(SES_NO_SESSION, SES_DETAIL_NO_MEMORY, detail);

    std::int32_t result = TP_NOT_REGISTERED;
    for (std::int32_t tried = 0; result == TP_NOT_REGISTERED && tried < range->count; ++tried)
        result =
            TP_connect(range->first + tried, partner, connect_value, connect_argument,
                       retry_seconds > 0 ? retry_seconds : default_retry_seconds, timeout_seconds,
                       user_value, &added->unit_size_hint, &added->connection, detail);
    if (result != TP_OK) {
        free_session(index);
        return allocation_result(result);
    }

    if (added->unit_size_hint > 0)
        request.unit_class = lowered_to_suit(request.unit_class, added->unit_size_hint);
    result = ask(*added, request, detail);
    if (result == SES_OK)
        *session = index;
    else
        end_session(index);
    return result;
}

int32_t SES_wait_attach(int32_t transport, int32_t listen_argument, int32_t wait_seconds,
                        int32_t timeout_seconds, int32_t user_value, int32_t* session,
                        int32_t* detail) {
    *detail = 0;
    const std::uint32_t start = rytime();
    const auto range = select_transport(transport, detail);
    if (!range)
        return SES_NO_SESSION;
    std::int32_t index = 0;
    ses_session* const added = add_session(index);
    if (!added)
        return fail(SES_NO_SESSION, SES_DETAIL_NO_MEMORY, detail);

    std::optional<std::int32_t> result;
    while (!result) {
        const std::int32_t listened =
            TP_listen(range->first, listen_argument, wait_seconds, timeout_seconds, user_value,
                      &added->unit_size_hint, &added->connection, detail);
        result = attach_result(listened, *detail);
        if (!result && wait_seconds > 0 && rytime() - start > std::uint32_t(wait_seconds))
            result = SES_NO_CALLER;
    }
    if (result == SES_OK)
        *session = index;
    else
        free_session(index);
    return *result;
}

int32_t SES_bind_attach(int32_t own_flags, int32_t session, int32_t unit_class, int32_t window,
                        int32_t* flags, uint8_t* text_byte, char* text, int32_t* detail) {
    ses_session* const attached = find_session(session, detail);
    if (!attached)
        return SES_BAD_CALL;
    if (attached->state != session_state::attached)
        return fail(SES_BAD_CALL, SES_DETAIL_BAD_STATE, detail);

    const ses_connect_pdu offer{
        lowered_to_suit(class_or_default(unit_class), attached->unit_size_hint), protocol_version,
        window_or_default(window), std::uint16_t(own_flags)};
    pdu_buffer buffer;
    std::size_t received = 0;
    ses_connect_pdu request;
    std::int32_t result = receive_unit(*attached, buffer, received, detail);
    if (result == SES_OK) {
        request = read_pdu({buffer.data(), received});
        result = grant(*attached, offer, request, detail);
    }
    if (result != SES_OK) {
        end_session(session);
        return result;
    }
    *flags = attached->flags;
    if (text_byte)
        *text_byte = request.text_byte;
    if (text)
        copy_out(text, request.text);
    return SES_OK;
}
