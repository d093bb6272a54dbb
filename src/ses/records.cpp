// Records, turns, confirmations and errors on a bound session.
#include <algorithm>
#include <array>
#include <utility>

#include <quillmarsh/ses.h>

#include "base/status.h"
#include "ses/session.h"
#include "tp/transports.h"

namespace qv::ses {
namespace {

using tp::fail;

constexpr std::size_t max_record = SES_MAX_RECORD_LENGTH;

std::int32_t protocol_error(std::int32_t* detail) {
    return fail(SES_FAILED, SES_DETAIL_PROTOCOL, detail);
}

std::int32_t connection_gone(std::int32_t* detail) {
    return fail(SES_FAILED, SES_DETAIL_CONNECTION_GONE, detail);
}

// Runs `work` on a bound session, and ends the session when the result says that it is over.
template <typename Work>
std::int32_t on_session(std::int32_t index, std::int32_t* detail, Work work) {
    ses_session* const session = find_session(index, detail);
    if (!session)
        return SES_BAD_CALL;
    if (session->state == session_state::attached)
        return fail(SES_BAD_CALL, SES_DETAIL_BAD_STATE, detail);
    const std::int32_t result = work(*session);
    if (result == SES_FAILED || result == SES_ENDED_ABNORMALLY || result == SES_ENDED_NORMALLY)
        end_session(index);
    return result;
}

// The result for a control header that came instead of data.
std::int32_t interruption(header received, std::int32_t* detail) {
    if (received.is(control::normal_end))
        return SES_ENDED_NORMALLY;
    if (received.is(control::abnormal_end))
        return SES_ENDED_ABNORMALLY;
    const bool known_code =
        received.second == SES_ERROR_FROM_RECEIVER || received.second == SES_ERROR_FROM_SENDER;
    return received.is(control::error) && known_code ? received.second : protocol_error(detail);
}

// ---- Sending ----

std::int32_t send_units(const ses_session& session, byte_view record, bool with_end_of_turn,
                        std::int32_t* detail) {
    const std::size_t unit = unit_size_of(session.unit_class);
    if (!with_end_of_turn && record.size() <= unit)
        return send_unit(session, record, detail);

    // The mark and the count of pieces go into a copy: the caller's bytes are not ours to write.
    std::array<std::uint8_t, max_record> copy;
    byte_writer out(copy);
    out.put(record);
    if (with_end_of_turn)
        out.write(header::of(control::end_of_turn));
    copy[0] |= std::uint8_t((out.written().size() - 1) / unit << header::pieces_shift);
    for (byte_reader pieces(out.written()); !pieces.at_end();)
        QV_TRY(send_unit(session, pieces.take(std::min(unit, pieces.rest().size())), detail));
    return SES_OK;
}

std::int32_t ask_for_confirmation(ses_session& session, std::int32_t* detail) {
    QV_TRY(send_header(session, header::of(control::confirmation_request), detail));
    std::array<std::uint8_t, max_pdu_length> buffer;
    std::size_t received = 0;
    QV_TRY(receive_unit(session, buffer, received, detail));
    if (received != sizeof(header))
        return connection_gone(detail);

    const auto answer = byte_reader(buffer).read<header>();
    if (answer.is(control::confirmation))
        return SES_OK;
    if (!answer.is(control::error))
        return protocol_error(detail);
    session.end_of_turn_sent = true;  // the partner has taken the turn
    return SES_ERROR_FROM_RECEIVER;
}

std::int32_t send_record(ses_session& session, byte_view record, bool last_in_turn,
                         std::int32_t* detail) {
    // After a longer record the end of turn goes on its own, with the next receive.
    const bool with_end_of_turn = last_in_turn && record.size() + sizeof(header) < max_record;
    if (with_end_of_turn)
        session.end_of_turn_sent = true;
    QV_TRY(send_units(session, record, with_end_of_turn, detail));

    if (last_in_turn || session.window == 0 || session.sends_since_confirmation++ <= session.window)
        return SES_OK;
    session.sends_since_confirmation = 0;
    return ask_for_confirmation(session, detail);
}

// ---- Receiving ----

std::int32_t await_unit(const ses_session& session, byte_span buffer, std::size_t& received,
                        std::int32_t* detail) {
    for (received = 0; received == 0;)
        QV_TRY(poll_unit(session, buffer, received, detail));
    return SES_OK;
}

// Receives all that the partner sent in one call, confirming first if it asks.
std::int32_t receive_units(const ses_session& session, byte_span buffer, std::size_t& received,
                           std::int32_t* detail) {
    const byte_span first_unit = buffer.first(unit_size_of(session.unit_class));
    const auto first_header = [&] { return byte_reader(buffer.first(received)).read<header>(); };
    QV_TRY(await_unit(session, first_unit, received, detail));
    if (received == sizeof(header) && first_header().is(control::confirmation_request)) {
        QV_TRY(send_header(session, header::of(control::confirmation), detail));
        QV_TRY(receive_unit(session, first_unit, received, detail));
    }

    const int pieces = first_header().further_pieces();
    if (pieces > 0)
        buffer[0] &= header::length_mask;
    for (int piece = 0; piece < pieces; ++piece) {
        if (received == buffer.size())
            return protocol_error(detail);
        std::size_t more = 0;
        QV_TRY(receive_unit(session, buffer.subspan(received), more, detail));
        received += more;
    }
    return SES_OK;
}

// `length` becomes that of the records, and 0 when only the turn came.
std::int32_t receive_records(ses_session& session, byte_span buffer, std::size_t& length,
                             std::int32_t* detail) {
    if (std::exchange(session.end_of_turn_held, false)) {
        length = 0;
        return SES_OK;
    }
    std::size_t received = 0;
    QV_TRY(receive_units(session, buffer, received, detail));

    for (std::size_t at = 0; at < received;) {
        byte_reader in(buffer.first(received).subspan(at));
        const auto next = in.read<header>();
        if (next.is(control::end_of_turn)) {
            session.end_of_turn_held = at > 0;
            length = at;
            return SES_OK;
        }
        if (!next.is_data())
            return interruption(next, detail);
        if (!in.ok() || next.length() == 0 || next.length() > buffer.size())
            return protocol_error(detail);
        at += next.length();
    }
    length = received;
    return SES_OK;
}

std::int32_t give_turn(ses_session& session, std::int32_t* detail) {
    session.end_of_turn_held = false;
    session.sends_since_confirmation = 0;
    session.state = session_state::receive;
    if (std::exchange(session.end_of_turn_sent, false))
        return SES_OK;
    return send_header(session, header::of(control::end_of_turn), detail);
}

// ---- Errors ----

std::int32_t discard_bytes(const ses_session& session, std::size_t count, std::int32_t* detail) {
    std::array<std::uint8_t, max_pdu_length> buffer;
    for (std::size_t received = 0; count > 0; count -= received)
        QV_TRY(
            await_unit(session, {buffer.data(), std::min(count, buffer.size())}, received, detail));
    return SES_OK;
}

// Drops the partner's records until it waits for an answer.
std::int32_t discard_records(const ses_session& session, std::int32_t* detail) {
    for (bool seen_pieces = false;;) {
        header next{};
        const byte_span bytes = writable_bytes_of(next);
        std::size_t received = 0;
        QV_TRY(poll_unit(session, bytes, received, detail));
        // The cut between two pieces may go through a header.
        if (received == 1 && seen_pieces)
            QV_TRY(receive_unit(session, bytes.subspan(1), received, detail));
        else if (received != sizeof next)
            return connection_gone(detail);

        if (next.is(control::confirmation_request) || next.is(control::end_of_turn))
            return SES_OK;
        if (!next.is_data())
            return interruption(next, detail);
        if (next.length() < sizeof next || next.length() > max_record)
            return protocol_error(detail);
        seen_pieces = seen_pieces || next.further_pieces() > 0;
        QV_TRY(discard_bytes(session, next.length() - sizeof next, detail));
    }
}

std::int32_t send_error(ses_session& session, std::int32_t* detail) {
    session.sends_since_confirmation = 0;
    if (session.end_of_turn_sent)
        return fail(SES_BAD_CALL, SES_DETAIL_BAD_STATE, detail);
    const bool turn_is_held = std::exchange(session.end_of_turn_held, false);
    if (session.state == session_state::send)
        return send_header(session, header::of(control::error, SES_ERROR_FROM_SENDER), detail);

    if (!turn_is_held)
        QV_TRY(discard_records(session, detail));
    session.state = session_state::send;
    return send_header(session, header::of(control::error, SES_ERROR_FROM_RECEIVER), detail);
}

}  // namespace
}  // namespace qv::ses

using namespace qv;
using namespace qv::ses;

int32_t SES_send_data(int32_t session, const void* record, int32_t length, int last_in_turn,
                      int32_t* detail) {
    return on_session(session, detail, [&](ses_session& open) {
        if (length < std::int32_t(sizeof(header)) || length > SES_MAX_RECORD_LENGTH)
            return fail(SES_BAD_CALL, SES_DETAIL_BAD_LENGTH, detail);
        return send_record(open, bytes_at(record, std::size_t(length)), last_in_turn, detail);
    });
}

int32_t SES_send_error(int32_t session, int32_t* detail) {
    return on_session(session, detail, [&](ses_session& open) { return send_error(open, detail); });
}

int32_t SES_receive_and_wait(int32_t session, void* buffer, int32_t* length, int32_t* what,
                             int32_t* detail) {
    return on_session(session, detail, [&](ses_session& open) -> std::int32_t {
        if (*length < SES_MAX_RECORD_LENGTH)
            return fail(SES_BAD_CALL, SES_DETAIL_BUFFER_TOO_SMALL, detail);
        if (open.state == session_state::send)
            QV_TRY(give_turn(open, detail));

        std::size_t received = 0;
        const byte_span room = writable_bytes_at(buffer, std::size_t(*length));
        QV_TRY(receive_records(open, room, received, detail));
        *length = std::int32_t(received);
        *what = received > 0 ? SES_RECEIVED_DATA : SES_RECEIVED_TURN;
        if (received == 0)
            open.state = session_state::send;
        return SES_OK;
    });
}
