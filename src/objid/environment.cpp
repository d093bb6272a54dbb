/*
 * Holds the one environment of the process, which the C functions here write and environment()
 * lends out read-only.
 */
#include "objid/environment.h"

namespace {

qv::objid::process_environment state;

}  // namespace

const qv::objid::process_environment& qv::objid::environment() {
    return state;
}

void dc_set_environment(int32_t trace_level, int32_t, const dc_environment* environment,
                        void* user) {
    // Without a record, the local context set earlier stays in force.
    if (environment)
        dc_set_local_context(environment->part4, environment->part3, environment->part2,
                             environment->part1);
    dc_trace_level(trace_level);
    state.record = environment;
    state.user = user;
}

void dc_set_local_context(uint32_t part4, uint32_t part3, uint32_t part2, uint32_t part1) {
    // Part 1 is cut to a byte, the size of its id field.
    state.local_context = {std::uint8_t(part1), part2, part3, part4};
}

int32_t dc_trace_level(int32_t level) {
    // Any other level changes nothing, so the call then only asks for the current one.
    if (level == 0 || (level & DC_TRACE_ON))
        state.trace_level = level;
    return state.trace_level;
}
