// What the member needs of the client calls beyond <quillmarsh/dc_ss.h>.
#pragma once

#include <quillmarsh/dc_ss.h>

namespace qv::ss {

// Set by SS_start_conversation; the storage server's id is cleared by SS_stop_conversation.
struct remembered_ids {
    dc_object_id storage_server{};
    dc_object_id member{};
};

remembered_ids& remembered();

// The object class of an id; null when the catalogue lacks it.
const dc_ident* class_of(dc_object_id id);

}  // namespace qv::ss
