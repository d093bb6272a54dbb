// The message with which a session is asked for, and granted or refused.
#pragma once

#include <string_view>

#include "ses/session_format.h"

namespace qv::ses {

struct ses_connect_pdu {
    std::uint8_t unit_class = largest_class;
    std::uint8_t version = 0;
    std::uint8_t window = 0;
    std::uint16_t flags = 0;
    std::uint8_t text_byte = 0;
    std::string_view text;  // at most SES_MAX_TEXT_LENGTH bytes
};

// The buffer holds max_pdu_length bytes.
byte_view write_pdu(const ses_connect_pdu& pdu, byte_span buffer);

// Unknown tags and an item that is cut short are ignored. The text points into `bytes`.
ses_connect_pdu read_pdu(byte_view bytes);

}  // namespace qv::ses
