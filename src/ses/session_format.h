// What a session puts on a transport connection.
#pragma once

#include <cstdint>

#include <quillmarsh/ses.h>

#include "base/bytes.h"

namespace qv::ses {

inline constexpr std::uint8_t protocol_version = 4;

// No transport message is longer than its session's unit.
inline constexpr std::uint8_t largest_class = 3;

constexpr std::size_t unit_size_of(std::int32_t unit_class) {
    return unit_class == 1 ? 1032 : unit_class == 2 ? 2056 : SES_MAX_RECORD_LENGTH;
}

enum class control : std::uint8_t {
    end_of_turn = 0x80,
    error = 0x90,  // the second byte is SES_ERROR_FROM_RECEIVER or SES_ERROR_FROM_SENDER
    normal_end = 0xA0,
    abnormal_end = 0xB0,
    confirmation_request = 0xC0,
    confirmation = 0xD0,
};

// Either a control header or the length of a record. In the first record of a send, two bits of
// the length count the further units that the send was cut into.
struct header {
    std::uint8_t first;
    std::uint8_t second;

    static constexpr std::uint8_t control_bit = 0x80;
    static constexpr std::uint8_t control_mask = 0xF0;
    static constexpr std::uint8_t pieces_mask = 0x60;
    static constexpr int pieces_shift = 5;
    static constexpr std::uint8_t length_mask = 0x1F;

    static constexpr header of(control kind, std::uint8_t code = 0) {
        return {std::uint8_t(kind), code};
    }

    bool is_data() const { return !(first & control_bit); }
    bool is(control kind) const { return control(first & control_mask) == kind; }
    std::size_t length() const { return std::size_t(first & length_mask) << 8 | second; }
    int further_pieces() const { return is_data() ? (first & pieces_mask) >> pieces_shift : 0; }
};
static_assert(sizeof(header) == 2);

// The connect exchange is one message each way: a run of items, each a tag and a value.
inline constexpr std::size_t max_pdu_length = 512;

enum class pdu_tag : std::uint8_t {
    unit_class = 0,  // one byte
    version = 1,     // one byte
    window = 2,      // one byte
    flags = 3,       // le16
    text = 4,        // a byte of the caller's, a length byte and the text
};

inline constexpr std::uint16_t refusing_flags = 0xFFFF;

}  // namespace qv::ses
