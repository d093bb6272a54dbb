// What dc_set_environment gave the process.
#pragma once

#include <cstdint>

#include <quillmarsh/dc_id.h>

#include "objid/id_format.h"

namespace qv::objid {

struct process_environment {
    // Parts 1 to 4; dc_id_expand adds nothing for a part of 0.
    location local_context{};
    std::int32_t trace_level = 0;
    // The caller's own record, not a copy, so it must outlive its use.
    const dc_environment* record = nullptr;
    void* user = nullptr;
};

const process_environment& environment();

}  // namespace qv::objid
