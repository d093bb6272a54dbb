// The table of transports, and the loading of their plug-ins.
#pragma once

#include <cstdint>

#include <quillmarsh/tp.h>

#include "platform/rycrt.h"

namespace qv::tp {

struct tp_transport {
    std::int32_t number = 0;

    // Only the first entry of each name has these three.
    tp_register_fn register_entry = nullptr;
    ry_library library = nullptr;
    tp_get_address_fn get_address = nullptr;

    std::int32_t type_code = 0;
    std::uint32_t flags = 0;
    tp_listen_fn listen = nullptr;
    tp_connect_fn connect = nullptr;
    tp_receive_fn receive = nullptr;
    tp_send_fn send = nullptr;
    tp_close_fn close = nullptr;
    tp_terminate_fn terminate = nullptr;
    std::int32_t handle = 0;
    std::int32_t context_size = 0;
    bool in_use = false;
    char name[TP_MAX_NAME_LENGTH + 1] = {};
};

// Loads the table if that was never done. The entry is good until the table is unloaded.
std::int32_t find_transport(std::int32_t number, const tp_transport*& found, std::int32_t* detail);

// Sets the detail and gives back the result.
inline std::int32_t fail(std::int32_t result, std::int32_t why, std::int32_t* detail) {
    *detail = why;
    return result;
}

}  // namespace qv::tp
