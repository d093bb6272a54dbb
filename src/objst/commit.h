// The two ways in which an exclusive transaction ends. Neither releases the lock.
#pragma once

#include "objst/object_writer.h"
#include "objst/segments.h"

namespace qv::objst {

struct commit_request {
    std::uint32_t numbers_taken;  // after last_local_id
    byte_span buffer;
    const segment_consumer* consumer;  // may be null
};

// A failure before the index changes is a cancel, once what was written is erased again; one
// after that, or one whose records cannot be erased, leaves the store broken.
objst_error commit(store& target, object_writer& writer, const commit_request& request);

objst_error cancel(store& target);

}  // namespace qv::objst
