/*
 * Keeps the library's one record of its latest failure, together with a detail for each class of
 * cause, and turns error codes into return codes for the outside. The functions named after a kind
 * of failure write a trace item, store the record and call the hook; passed_on and traced only
 * write the trace item. dc_error_detail_of and qv_rc_from_dc_rc read the stored details later, so
 * they describe the latest failure of a class, which need not be the one that gave the code passed
 * in.
 */
#include "dc/object/error.h"

#include <cstdio>

#include <quillmarsh/commo.h>

namespace qv::dc {
namespace {

constexpr std::int32_t marker_width = 9;

// The trace history points at these, so each shows its latest text wherever it appears.
struct marker_texts {
    using text = char[1 + marker_width + 1];
    text passed_on = "d", refusal = "l", file = "o", application = "a", store = "s", index = "i",
         partner = "r", check = "A";
};

marker_texts markers;
error_state state;

// The engines' own codes are below this; those above it come from the operating system.
constexpr std::int32_t lowest_os_detail = -10;

// A class between those of refusals and of the application, which nothing here produces.
constexpr std::int32_t spare_class = 0x200;

// The record is complete before the hook runs, so the hook can read it through errors().
void record(dc_error_type failure) {
    state.last = failure;
    ++state.failures;
    if (state.hook)
        state.hook();
}

dc_error record_code(char* marker, int position, dc_error code) {
    dc_trace(marker, position, code, marker_width);
    // A negative code isn't split into parts: it is kept whole as the number, with no flags.
    record(code < 0 ? dc_error_type{code & DC_CLASS_MASK, 0, code} : dc_error_type_of(code));
    return code;
}

dc_error record_cause(char* marker, int position, std::int32_t error_class, std::int32_t& detail,
                      std::int32_t cause) {
    dc_trace(marker, position, cause, marker_width);
    // Stored before record() so that the hook already finds the new detail.
    detail = cause;
    record({error_class, 0, DC_ERR_SUBSYSTEM});
    return error_class;
}

}  // namespace

error_state& errors() {
    return state;
}

dc_error refused(dc_error code, int position) {
    return record_code(markers.refusal, position, code);
}

dc_error failed_check(dc_error code, int position) {
    return record_code(markers.check, position, code);
}

dc_error partner_reported(dc_error code, int position) {
    return record_code(markers.partner, position, code);
}

dc_error application_failed(std::int32_t answer, int position) {
    return record_cause(markers.application, position, DC_CLASS_APPLICATION,
                        state.application_detail, answer);
}

dc_error file_failed(os_rc cause, int position) {
    return record_cause(markers.file, position, DC_CLASS_FILE, state.file_detail, cause);
}

dc_error store_failed(std::int32_t cause, int position) {
    return record_cause(markers.store, position, DC_CLASS_STORE, state.store_detail, cause);
}

dc_error index_failed(std::int32_t cause, int position) {
    return record_cause(markers.index, position, DC_CLASS_INDEX, state.index_detail, cause);
}

dc_error passed_on(dc_error result, int position) {
    // DC_OK leaves no trace item, which lets callers wrap any result in this call.
    if (result != DC_OK)
        dc_trace(markers.passed_on, position, result, marker_width);
    return result;
}

dc_error traced(dc_error code, int position) {
    dc_trace(markers.refusal, position, code, marker_width);
    return code;
}

}  // namespace qv::dc

using namespace qv::dc;

void dc_trace(char* marker, int32_t position, int32_t code, int32_t width) {
    // Sized for the longest text, the lowest position and eight hex digits. Position 42 and code
    // 31 give "42:1f", padded with blanks to the width; a longer text is cut there. The marker's
    // first character is kept and no closing zero is written, so the marker must hold at least
    // width + 1 characters.
    char text[sizeof "-2147483648:ffffffff"];
    const int length = std::snprintf(text, sizeof text, "%d:%x", position, unsigned(code));
    for (int at = 0; at < width; ++at)
        marker[1 + at] = at < length ? text[at] : ' ';
    log_trace(LOG_TRACE_ACTIVITY, marker);
}

dc_error_type dc_error_type_of(dc_error error) {
    return {error & DC_CLASS_MASK, error & DC_FLAGS_MASK, error & DC_NUMBER_MASK};
}

int32_t dc_error_detail_of(int32_t error_class) {
    switch (error_class) {
    case DC_CLASS_GENERAL:
    case DC_CLASS_LOCAL:
    // These classes have no detail of their own, so the number of the last failure serves.
    case spare_class: return state.last.number;
    case DC_CLASS_APPLICATION: return state.application_detail;
    case DC_CLASS_CONVERSATION: return state.conversation_detail;
    case DC_CLASS_FILE: return state.file_detail;
    case DC_CLASS_STORE: return state.store_detail;
    case DC_CLASS_INDEX: return state.index_detail;
    default: return error_class;
    }
}

qv_rc qv_rc_from_dc_rc(dc_error error) {
    // These codes have return codes of their own and must be matched before the mapping by class.
    switch (error) {
    case DC_OK: return QV_RC_OK;
    case DC_ERR_NO_MEMORY: return QV_RC_NO_MEMORY;
    case DC_ERR_COMMIT_REFUSED: return QV_RC_STORAGE_SERVER;
    }
    const int32_t detail = dc_error_detail_of(error & DC_CLASS_MASK);
    switch (error & DC_CLASS_MASK) {
    case DC_CLASS_APPLICATION: return QV_RC(QV_RC_APPLICATION, detail);
    case DC_CLASS_CONVERSATION: return QV_RC(QV_RC_COMMUNICATION, detail);
    case DC_CLASS_FILE: return QV_RC(QV_RC_OS, detail);
    case DC_CLASS_STORE:
        // A detail of -11 counts as internal, while -10 and above count as the operating system's.
        return QV_RC(detail < lowest_os_detail ? QV_RC_INTERNAL : QV_RC_OS, detail);
    default: return QV_RC(QV_RC_INTERNAL, error);
    }
}

void dc_idle_entry_2() {}
