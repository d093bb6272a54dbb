/*
 * Writes one trace line for a failure and hands the same code back, so that a caller can report
 * and return in one statement. The free function serves code without an open database; the members
 * of context add the data path and the private and temporary marks, and the overloads for numbers
 * end in the one for text.
 */
#include "objix/context.h"

#include "base/text.h"

namespace qv::objix {
namespace {

constexpr std::string_view engine = "OBJIX";

}  // namespace

objix_error fail(site place, objix_error code, std::string_view text) {
    write_trace_line(engine, int(place), code, {}, text);
    return code;
}

objix_error context::fail(site place, objix_error code, std::string_view text) const {
    std::string subject = " FILE=" + std::string(field_text(state->data_path));
    if (is_private)
        subject += " PRIV ";
    if (is_temporary)
        subject += " TMP ";
    write_trace_line(engine, int(place), code, subject, text);
    return code;
}

objix_error context::fail(site place, objix_error code, long number) const {
    return fail(place, code, std::to_string(number));
}

objix_error context::fail(site place, objix_error code, named_number first, named_number second,
                          named_number third) const {
    return fail(place, code, numbers_text(first, second, third));
}

}  // namespace qv::objix
