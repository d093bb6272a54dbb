// How the library's calls record their failures.
//
// A failure is recorded once, where it arises, by the call below that names its kind; each leaves a
// trace item whose position is the caller's line, and returns what the failing call is to return.
// Only the public calls clear the record, through finished().
#pragma once

#include <cstdint>

#include <quillmarsh/dc.h>

namespace qv::dc {

struct error_state {
    dc_error_type last{};
    std::int32_t store_detail = 0;
    std::int32_t index_detail = 0;
    std::int32_t file_detail = 0;
    std::int32_t application_detail = 0;
    std::int32_t conversation_detail = 0;
    void (*hook)() = nullptr;  // called after each failure is recorded
    std::uint32_t failures = 0;
};

error_state& errors();

dc_error refused(dc_error code, int position = __builtin_LINE());
dc_error failed_check(dc_error code, int position = __builtin_LINE());
dc_error partner_reported(dc_error code, int position = __builtin_LINE());

// These keep the cause as the detail of their class, and return the class.
dc_error application_failed(std::int32_t answer, int position = __builtin_LINE());
dc_error file_failed(os_rc cause, int position = __builtin_LINE());
dc_error store_failed(std::int32_t cause, int position = __builtin_LINE());
dc_error index_failed(std::int32_t cause, int position = __builtin_LINE());

// Only a trace item: for a callee's result, unless that is DC_OK, and for a refusal that leaves the
// record alone.
dc_error passed_on(dc_error result, int position = __builtin_LINE());
dc_error traced(dc_error code, int position = __builtin_LINE());

// What a public call returns last: DC_OK clears the record.
inline dc_error finished(dc_error result) {
    if (result == DC_OK)
        errors().last = {};
    return result;
}

}  // namespace qv::dc
