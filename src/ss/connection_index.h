// The member's connection index, and the state of the member that it belongs to.
#pragma once

#include <cstdint>
#include <string>

#include <quillmarsh/dc_ss.h>
#include <quillmarsh/objix.h>

#include "base/bytes.h"

namespace qv::ss {

// A record of the index is keyed by an id's significant bytes in compressed form. A storage
// server's record holds its connection record; an object's holds the id of its parent storage
// server as a dc_object_id lies in memory.
struct parent_record {
    le32 length;
    std::uint8_t bytes[DC_ID_SIZE];
};
static_assert(sizeof(parent_record) == 20);

struct member_state {
    dc_object_id member{};
    objix_handle index = nullptr;
    int lock_nesting = 0;
    ss_parent_fn parent = nullptr;
    ss_connection_fn connection = nullptr;
    ss_decision_fn decision = nullptr;
    dc_ss_predicate_fn predicate = nullptr;
    std::string database;
    std::int32_t trace_options = 0;

    // The standing connection to a parent storage server.
    bool connected = false;
    dc_object_id connected_to{};
    std::int32_t start_answer = 0;
};

member_state& member();

// Points the standing conversation at that storage server: 0, or 1.
std::int32_t connect_to(dc_object_id parent);

inline constexpr std::int32_t trace_steps = 0x40;
inline constexpr std::int32_t member_log_module = 100;

}  // namespace qv::ss
