// What a store transaction has changed in served objects, until it commits or is cancelled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <quillmarsh/dc_ss.h>

#include "base/bytes.h"

namespace qv::ss {

inline constexpr std::size_t max_path = 128;

struct pending_object {
    std::int32_t kind;  // DC_SS_NEW, DC_SS_CHANGED or DC_SS_DELETED
    dc_obj_handle object;
    dc_object_id first_id, id, second_id;
    bool special;
    std::int32_t object_code = 0;
    byte_vector body;  // the object's items; none for a deletion
};

struct pending_attachment {
    int state = 0;     // 0 free, 1 a new file, 2 a removal
    std::string path;  // the file, which is the member's
    std::int32_t number = 0;
    dc_obj_handle owner = 0;
};

struct retrieved_attachment {
    bool in_use = false;
    std::string path;
    os_handle file = OS_NO_HANDLE;
};

struct pending_work {
    std::vector<pending_object> objects;  // the newest last
    std::vector<pending_attachment> attachments;
    std::vector<retrieved_attachment> retrieved;
};

pending_work& pending();

// Sends one pending object to its storage server: 0, or the status that stops the commit.
std::int32_t send_pending(const pending_object& node, std::vector<pending_attachment>& attachments);

}  // namespace qv::ss
