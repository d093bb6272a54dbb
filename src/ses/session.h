// The table of sessions, and a session's use of its transport connection.
#pragma once

#include <cstdint>

#include "ses/session_format.h"

namespace qv::ses {

enum class session_state : std::uint8_t { send = 1, receive = 2, attached = 3 };

struct ses_session {
    std::int32_t connection = 0;
    std::int32_t unit_size_hint = 0;
    std::int32_t flags = 0;
    std::uint8_t unit_class = largest_class;
    bool end_of_turn_held = false;  // it came with the last data and is not reported yet
    bool end_of_turn_sent = false;
    session_state state = session_state::attached;
    std::uint8_t sends_since_confirmation = 0;
    std::uint8_t window = 0;
    std::uint8_t partner_version = 0;
};

// Null when memory is short.
ses_session* add_session(std::int32_t& index);

// Null, with the detail set, for an unknown index.
ses_session* find_session(std::int32_t index, std::int32_t* detail);

// The first leaves the connection alone; the second closes it, if the transport layer has not.
void free_session(std::int32_t index);
void end_session(std::int32_t index);

// One transport send or receive; each answers SES_OK or SES_FAILED. Only the first of the receives
// accepts that nothing came.
std::int32_t send_unit(const ses_session& session, byte_view unit, std::int32_t* detail);
std::int32_t send_header(const ses_session& session, header sent, std::int32_t* detail);
std::int32_t poll_unit(const ses_session& session, byte_span buffer, std::size_t& received,
                       std::int32_t* detail);
std::int32_t receive_unit(const ses_session& session, byte_span buffer, std::size_t& received,
                          std::int32_t* detail);

}  // namespace qv::ses
