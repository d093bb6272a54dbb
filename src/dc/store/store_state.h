// The local store of a process: its current store, its transaction and the hooks into it.
#pragma once

#include <array>
#include <cstdint>

#include <quillmarsh/dc_store.h>

#include "base/bytes.h"
#include "dc/index/entries.h"
#include "dc/object/objects.h"

namespace qv::dcst {

enum class transaction : std::int32_t { none = 0, reading = 1, writing = 2 };

struct ss_hook {
    bool armed = false;
    dc_ss_predicate_fn predicate = nullptr;
    std::array<char, 132> database{};
    dc_obj_handle asked = 0;  // the handle of the cached answer
    std::int32_t answer = DC_SS_NOT_SERVED;
    dc_object_id first_id{}, second_id{};
    const dc_ss_member* member = nullptr;
    bool pending = false;  // the member holds changes of the open transaction
};

struct select_context {
    std::array<std::int32_t, DC_SELECT_MAX_CLASSES + 1> codes{};
    dc_set_handle restricting = 0;
    dc_set_handle* result = nullptr;
};

struct local_store {
    transaction state = transaction::none;
    dc_obj_handle current_object = 0;
    objst_handle objects = nullptr;
    objix_handle index = nullptr;
    std::array<char, DCST_TEXT_SIZE + 1> name{};
    bool index_locked = false;
    bool index_entries = false;
    ss_hook hook;
    select_context select;
    dcix::pending_uniques uniques;
};

local_store& store();

// ---- Transactions ----

// Enters a transaction that allows writing or reading, with the object that is to be written.
dc_error dc_tx_enter(bool writing, dc_obj_handle object);
dc_error dc_tx_require(bool writing);

// Ends the store of the object under way: 0 also when there is none.
dc_error commit_current_object();
// Logs a failure, and ends the object's store in any case.
dc_error cancel_current_object();
// A step that failed ends the object's store, so that neither a later commit nor another object
// meets the object still under way; the step's answer is passed on.
dc_error cancelled_unless_done(dc_error step);

// Whether the storage server serves the object.
bool ss_applies(dc_obj_handle object);

// The member's calls that keep a change of the transaction: 0, or DC_ERR_INTERNAL.
dc_error ss_pending_object(std::int32_t kind, dc_obj_handle object, byte_view record,
                           dc_object_id id);
dc_error ss_pending_attachment(dc_obj_handle object, const char* path, std::int32_t number);
dc_error ss_pending_removal(dc_obj_handle object, std::int32_t number);

// Forgets the store, which is being closed, if it is the current one.
void forget_store(objst_handle objects);

// The entry index's own limit on a key.
std::size_t index_key_limit();

}  // namespace qv::dcst
