#include "ses/session.h"

#include <quillmarsh/tp.h>

#include "base/status.h"
#include "tp/slot_table.h"
#include "tp/transports.h"

namespace qv::ses {
namespace {

tp::slot_table<ses_session> sessions;

}  // namespace

ses_session* add_session(std::int32_t& index) {
    return sessions.add(index);
}

ses_session* find_session(std::int32_t index, std::int32_t* detail) {
    ses_session* const session = sessions.find(index);
    *detail = session ? 0 : SES_DETAIL_BAD_SESSION;
    return session;
}

void free_session(std::int32_t index) {
    sessions.remove(index);
}

void end_session(std::int32_t index) {
    std::int32_t ignored = 0;
    TP_close(sessions.find(index)->connection, &ignored);
    free_session(index);
}

std::int32_t send_unit(const ses_session& session, byte_view unit, std::int32_t* detail) {
    std::int32_t count = 0;
    const std::int32_t result =
        TP_send(session.connection, unit.data(), std::int32_t(unit.size()), &count, detail);
    return result == TP_OK ? SES_OK : SES_FAILED;
}

std::int32_t send_header(const ses_session& session, header sent, std::int32_t* detail) {
    return send_unit(session, bytes_of(sent), detail);
}

std::int32_t poll_unit(const ses_session& session, byte_span buffer, std::size_t& received,
                       std::int32_t* detail) {
    std::int32_t length = 0;
    const std::int32_t result =
        TP_receive(session.connection, buffer.data(), std::int32_t(buffer.size()), &length, detail);
    if (result == TP_CONNECTION_GONE)
        return tp::fail(SES_FAILED, SES_DETAIL_CONNECTION_GONE, detail);
    received = std::size_t(length);
    return result == TP_OK ? SES_OK : SES_FAILED;
}

std::int32_t receive_unit(const ses_session& session, byte_span buffer, std::size_t& received,
                          std::int32_t* detail) {
    QV_TRY(poll_unit(session, buffer, received, detail));
    return received > 0 ? SES_OK : tp::fail(SES_FAILED, SES_DETAIL_NOTHING_RECEIVED, detail);
}

}  // namespace qv::ses

using namespace qv::ses;

int32_t SES_deallocate(int32_t session, int32_t type, int32_t* detail) {
    const ses_session* const ending = find_session(session, detail);
    if (!ending)
        return SES_BAD_CALL;
    switch (type) {
    case SES_END_NORMAL:
    case SES_END_ABNORMAL:
        if (ending->state == session_state::send) {
            const auto end = type == SES_END_NORMAL ? control::normal_end : control::abnormal_end;
            send_header(*ending, header::of(end), detail);
        }
        [[fallthrough]];
    case SES_END_CLOSE: end_session(session); return SES_OK;
    case SES_END_RELEASE:
        if (ending->state != session_state::attached)
            return qv::tp::fail(SES_BAD_CALL, SES_DETAIL_BAD_STATE, detail);
        TP_release_connection(ending->connection, true, detail);
        [[fallthrough]];
    case SES_END_FORGET: free_session(session); return SES_OK;
    default: return qv::tp::fail(SES_BAD_CALL, SES_DETAIL_BAD_TYPE, detail);
    }
}

int32_t SES_get_used_resources() {
    return sessions.count();
}

int32_t SES_get_session_info(int32_t session, int32_t* partner_version, int32_t* unit_class,
                             int32_t* window, int32_t* flags, int32_t* connection,
                             int32_t* detail) {
    const ses_session* const found = find_session(session, detail);
    if (!found)
        return SES_BAD_CALL;
    *partner_version = found->partner_version;
    *unit_class = found->unit_class;
    *window = found->window;
    *flags = found->flags;
    *connection = found->connection;
    return SES_OK;
}
