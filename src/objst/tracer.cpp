/*
 * Turns each kind of detail into text and passes it to the overload that takes text, which writes
 * the line and returns the code it was given, so a caller can fail and return in one statement.
 */
#include "objst/tracer.h"

#include <quillmarsh/commo.h>

#include "base/text.h"
#include "objid/id_format.h"

namespace qv::objst {

objst_error tracer::fail(site place, objst_error code, std::string_view text) const {
    objix::write_trace_line("OBJST", int(place), code, subject_, text);
    return code;
}

objst_error tracer::fail(site place, objst_error code, long number) const {
    return fail(place, code, std::to_string(number));
}

objst_error tracer::fail(site place, objst_error code, const dc_object_id& id) const {
    if (!objid::has_possible_length(id))
        return fail(place, code, " TOO LONG ID");
    // The bytes 0x0a and 0x1f give " ID (HEX)=(a 1f ) ", without leading zeros.
    std::string text = " ID (HEX)=(";
    for (const std::uint8_t byte : objid::significant_bytes(id))
        text += format("%x ", byte);
    return fail(place, code, text + ") ");
}

objst_error tracer::fail(site place, objst_error code, objix::named_number first,
                         objix::named_number second, objix::named_number third) const {
    return fail(place, code, objix::numbers_text(first, second, third));
}

void tracer::internal_error(site place) const {
    // The returned code is dropped, since OBJST_OK only fills the code's place in the line.
    fail(place, OBJST_OK);
    log_write(nullptr, 0);
}

}  // namespace qv::objst
