// How the transport NB keeps the boundaries of messages on a byte stream.
#pragma once

#include "base/bytes.h"

namespace qv::netbios {

struct message_header {
    be16 length;  // of what follows
};
static_assert(sizeof(message_header) == 2);

inline constexpr std::size_t max_message_length = 0xFFFF;

}  // namespace qv::netbios
