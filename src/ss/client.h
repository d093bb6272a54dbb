// What the member needs of the client calls beyond <quillmarsh/dc_ss.h>.
#pragma once

#include <cstdint>

#include <quillmarsh/dc_ss.h>

namespace qv::ss {

// Set by SS_start_conversation; the storage server's id is cleared by SS_stop_conversation.
struct remembered_ids {
    dc_object_id storage_server{};
    dc_object_id member{};
    // The storage server refused a request on the standing conversation, which was dropped.
    bool reopen = false;
};

remembered_ids& remembered();

// A refusal that the member's work lets pass still drops the standing conversation: this starts it
// again to the same storage server, when a refusal dropped it. 0, or SS_start_conversation's
// status.
std::int32_t resume_standing();

// The object class of an id; null when the catalogue lacks it.
const dc_ident* class_of(dc_object_id id);

}  // namespace qv::ss
