// What every part of an open database needs to know, and how it reports a failure.
#pragma once

#include <string>
#include <string_view>

#include "objix/geometry.h"
#include "objix/shared_format.h"
#include "objix/site.h"
#include "objix/trace_line.h"

namespace qv::objix {

// Leaves the trace line of a failure without an open database, and returns the code.
[[gnu::cold]] objix_error fail(site place, objix_error code, std::string_view text = {});

struct context {
    // Leave a trace line and return the code.
    [[gnu::cold]] objix_error fail(site place, objix_error code, std::string_view text = {}) const;
    [[gnu::cold]] objix_error fail(site place, objix_error code, long number) const;
    [[gnu::cold]] objix_error fail(site place, objix_error code, named_number first,
                                   named_number second, named_number third) const;

    // The same for a status that may be 0.
    objix_error traced(site place, objix_error code) const {
        return code == OBJIX_OK ? code : fail(place, code);
    }

    geometry sizes{};
    shared_state* state = nullptr;
    std::string name;  // of the state segment
    bool is_private = false;
    bool is_temporary = false;
    bool is_first_opener = false;

    // Full paths, which stay good when the current directory changes.
    std::string data_path, segment_path;
};

}  // namespace qv::objix
