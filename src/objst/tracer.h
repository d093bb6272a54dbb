#pragma once

#include <string>
#include <string_view>

#include <quillmarsh/objst.h>

#include "objix/trace_line.h"
#include "objst/site.h"

namespace qv::objst {

// Leaves the trace line of a failure and returns its code.
class tracer {
public:
    // From now on the lines name this store file.
    void name_store(std::string_view path) { subject_ = std::string(" FNAME=").append(path); }

    [[gnu::cold]] objst_error fail(site place, objst_error code, std::string_view text = {}) const;
    [[gnu::cold]] objst_error fail(site place, objst_error code, long number) const;
    [[gnu::cold]] objst_error fail(site place, objst_error code, const dc_object_id& id) const;
    [[gnu::cold]] objst_error fail(site place, objst_error code, objix::named_number first,
                                   objix::named_number second, objix::named_number third) const;

    // The same for a status that may be 0.
    template <typename... Detail>
    objst_error traced(site place, objst_error code, const Detail&... detail) const {
        return code == OBJST_OK ? code : fail(place, code, detail...);
    }

    // For what cannot happen: the place alone, and an entry in qv.log.
    void internal_error(site place) const;

private:
    std::string subject_;
};

}  // namespace qv::objst
