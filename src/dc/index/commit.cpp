// Keeping the entry index in step with the objects that a commit changes.
#include <string>

#include <quillmarsh/commo.h>

#include "dc/index/entries.h"
#include "dc/object/record_format.h"

namespace qv::dcix {
namespace {

// One state serves the whole process, from commit_begin through the record consumer to commit_end,
// so one commit must end before the next begins.
struct commit_state {
    objix_handle index = nullptr;
    std::string store;
    bool enabled = false;
    bool failed = false;
    bool applied = false;
    bool has_old = false;
    dc_object_id current{};
};

commit_state state;

bool same_id(const dc_object_id& a, const dc_object_id& b) {
    return a.length == b.length && std::equal(a.bytes, a.bytes + DC_ID_SIZE, b.bytes);
}

// The items of a record, or none for a length that cannot be a record's.
byte_view items_of(const objst_segment& segment) {
    // The segment's length and the record's own length are both two bytes with the high byte
    // first: 0x01 0x20 reads as 288.
    const std::size_t stored = std::size_t(segment.length[0]) << 8 | segment.length[1];
    if (stored < dc::head_size)
        return {};
    const byte_view record(segment.data, std::min<std::size_t>(stored, OBJST_MAX_SEGMENT_LENGTH));
    const std::size_t length = std::size_t(record[0]) << 8 | record[1];
    // The record's own length must also fit in the stored bytes. A refused length yields no items
    // and is logged unless it is 0; the commit goes on either way.
    if (length <= dc::head_size || length > dc::max_record_size || length > record.size()) {
        if (length != 0)
            log_write("DATACOMM: Error in committing object (segm. length).",
                      LOG_STATUS_CODE(1, 1));
        return {};
    }
    return record.subspan(dc::head_size, length - dc::head_size);
}

bool start_object(const dc_object_id& id) {
    const def_rule_row* const rule = def_rule_of_objcode(dc_id_code(id));
    if (!rule)
        return false;
    state.current = id;
    return dcix_select_type(rule) == DC_OK;
}

int consume(int old, dc_object_id id, objst_segment* segment, int32_t index, int last) {
    if (index == 0) {
        // A new version that directly follows the old version of the same object keeps the class
        // table and the old list already gathered. In other cases the class is selected anew.
        const bool continues = !old && state.has_old && same_id(id, state.current);
        if (!continues && !start_object(id))
            return 0;
        state.has_old = old;
        // An object that had no version before has an empty old list.
        if (!old && !continues && dcix_begin_list(state.store, false, true) != DC_OK)
            return 0;
        if (dcix_begin_list(state.store, !old, true) != DC_OK)
            return 0;
    }
    if (!dcix_collect(items_of(*segment)))
        return 0;
    // Records before the last one of the new version only add to the lists; the last one triggers
    // the comparison of both versions.
    if (old || !last)
        return 1;
    state.has_old = false;
    const dc_object_id key_id = index_form(dc_id_expanded(id));
    bool changed = false;
    const dc_error rc = dcix_apply(state.index, key_id, false, &changed);
    // Taken over before the result is judged, so a partly applied object still counts as a change.
    state.applied = state.applied || changed;
    return rc == DC_OK ? 1 : 0;
}

}  // namespace

void commit_begin(objix_handle index, std::string_view store, bool enabled) {
    state.index = index;
    state.store = store;
    state.enabled = enabled && index;
    state.failed = false;
    state.applied = false;
    state.has_old = false;
}

int dc_commit_record_consumer(int old, dc_object_id id, objst_segment* segment, int32_t index,
                              int last) {
    // One failure is final: later records are refused until the next commit_begin.
    if (state.failed)
        return 0;
    if (!state.enabled)
        return 1;
    if (consume(old, id, segment, index, last) != 0)
        return 1;
    state.failed = true;
    return 0;
}

commit_outcome commit_end() {
    const commit_outcome outcome{state.failed, state.applied};
    state.enabled = false;
    return outcome;
}

}  // namespace qv::dcix
