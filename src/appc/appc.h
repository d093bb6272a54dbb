// The calls of qv_appc that it does not export.
#pragma once

#include <cstdint>

namespace qv::appc {

// APPC_allocate over any transport. From number 100 on, a partner is reached through a gateway: in
// "gateway/rest" the first part is called, and the rest travels as the text of the connect.
std::int32_t allocate(std::int32_t transport, const char* partner, std::int32_t connect_value,
                      std::int32_t connect_argument, std::int32_t* conversation,
                      std::int32_t* detail);

// The value that the transport is given with every conversation opened from now on.
void set_user_value(std::int32_t value);

// As TP_init.
std::int32_t init_transports(const char* path, std::int32_t* detail, std::int32_t* failing_number);

}  // namespace qv::appc
