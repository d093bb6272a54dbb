// The current store, and the transactions on it.
#include <quillmarsh/commo.h>

#include "base/status.h"
#include "dc/conversation/conversation.h"
#include "dc/store/store_state.h"

namespace qv::dcst {
namespace {

local_store state;

constexpr std::uint32_t module_number = 1;

// Handed to the conversation layer by dc_use_store. It answers true only while a transaction is
// open and index entries are off; once dc_enable_index_entries has switched them on, an open
// transaction holds no conversation back.
bool conversations_must_wait() {
    return !state.index_entries && state.state != transaction::none;
}

void unlock_index() {
    if (state.index_locked)
        OBJIX_unlock(state.index);
    state.index_locked = false;
}

// Only clears the record kept here. The object store's own transaction must already be committed
// or cancelled, for with the state back at none dc_cancel no longer reaches it.
void end_transaction() {
    unlock_index();
    state.state = transaction::none;
    state.hook.pending = false;
    state.uniques.clear();
}

// Opens the object store's transaction first and locks the index second. The state is left to
// dc_tx_enter, which sets it only after both have succeeded.
dc_error begin(bool writing) {
    if (!state.objects)
        return dc::refused(DC_ERR_TRANSACTION);
    const objst_error rc = writing ? OBJST_begin_transaction_exclu(state.objects)
                                   : OBJST_begin_transaction_fetch(state.objects);
    if (rc != OBJST_OK)
        return dc::store_failed(rc);
    if (state.index) {
        const objix_error locked =
            writing ? OBJIX_write_lock(state.index) : OBJIX_read_lock(state.index);
        if (locked != OBJIX_OK) {
            // Without this the object store would stay in a transaction while the state still says
            // none, and dc_cancel would pass it by.
            OBJST_cancel_transaction(state.objects);
            return dc::index_failed(locked);
        }
        state.index_locked = true;
    }
    return DC_OK;
}

dc_error end_with_commit() {
    std::uint8_t buffer[OBJST_BUFFER_SIZE];
    const bool keeps_index =
        state.index_entries && state.index && state.state == transaction::writing;
    dcix::commit_begin(state.index, state.name.data(), keeps_index);
    const objst_error rc =
        OBJST_commit_transaction(state.objects, buffer, sizeof buffer,
                                 keeps_index ? dcix::dc_commit_record_consumer : nullptr);
    const dcix::commit_outcome outcome = dcix::commit_end();
    // Entries of objects that the store then failed to commit, in the consumer or after it, are
    // in the entry index, some of an object's perhaps: the index is not to be trusted, even where
    // the store took its records back.
    if (rc != OBJST_OK && outcome.applied)
        OBJIX_mark_for_recovery(state.index);
    // Runs after a failed commit too, so the caller finds no transaction left to cancel. It
    // follows the marking above, so that the index is marked while it is still locked.
    end_transaction();
    return rc == OBJST_OK ? DC_OK : dc::store_failed(rc);
}

}  // namespace

local_store& store() {
    return state;
}

dc_error dc_tx_enter(bool writing, dc_obj_handle object) {
    // An object of 0 differs from the one under way as well, so dc_start_reading is refused until
    // that object is committed or cancelled.
    if (state.current_object && object != state.current_object)
        return dc::refused(DC_ERR_TRANSACTION);
    const transaction wanted = writing ? transaction::writing : transaction::reading;
    // Relies on the order none < reading < writing. A read inside a writing transaction (2 < 1 is
    // false) joins it; a write inside a reading one (1 < 2) is refused, not upgraded. A second
    // read joins without being counted, so a single end closes the transaction for both.
    if (state.state < wanted) {
        if (state.state == transaction::reading)
            return dc::refused(DC_ERR_TRANSACTION);
        QV_TRY(begin(writing));
        state.state = wanted;
    }
    if (writing && object)
        state.current_object = object;
    return DC_OK;
}

dc_error dc_tx_require(bool writing) {
    const bool allowed =
        writing ? state.state == transaction::writing : state.state != transaction::none;
    return allowed ? DC_OK : dc::refused(DC_ERR_TRANSACTION);
}

dc_error commit_current_object() {
    if (!state.current_object)
        return DC_OK;
    const objst_error rc = OBJST_commit_object(state.objects);
    // OBJST_ERR_MODIFY_NOT_ACTIVE counts as done. After another failure the object stays the
    // current one, unlike in cancel_current_object, so it can still be cancelled.
    if (rc != OBJST_OK && rc != OBJST_ERR_MODIFY_NOT_ACTIVE) {
        log_write("DATACOMM: Error in committing object.", LOG_STATUS_CODE(rc, module_number));
        return dc::store_failed(rc);
    }
    if (dc::dc_obj_slot* const slot = dc::slot_of(state.current_object))
        slot->state = dc::store_state::idle;
    state.current_object = 0;
    return DC_OK;
}

dc_error cancel_current_object() {
    if (!state.current_object)
        return DC_OK;
    const objst_error rc = OBJST_cancel_object(state.objects);
    dc_error result = DC_OK;
    if (rc != OBJST_OK && rc != OBJST_ERR_MODIFY_NOT_ACTIVE) {
        log_write("DATACOMM: Error in canceling object.", LOG_STATUS_CODE(rc, module_number));
        result = dc::store_failed(rc);
    }
    if (dc::dc_obj_slot* const slot = dc::slot_of(state.current_object))
        slot->state = dc::store_state::idle;
    state.current_object = 0;
    return result;
}

dc_error cancelled_unless_done(dc_error step) {
    if (step != DC_OK)
        cancel_current_object();
    return step;
}

void forget_store(objst_handle objects) {
    if (!objects || objects != state.objects)
        return;
    // Must come before the handles are cleared, since cancelling works on state.objects and
    // unlocks state.index.
    dc_cancel();
    state.objects = nullptr;
    state.index = nullptr;
    state.name = {};
}

}  // namespace qv::dcst

using namespace qv;
using namespace qv::dcst;

dc_error dc_use_store(const dcst_handle* handle) {
    QV_TRY(dc::passed_on(dc_init()));
    if (state.state != transaction::none)
        return dc::refused(DC_ERR_TRANSACTION);
    dc::set_transaction_guard(conversations_must_wait);
    if (!handle) {
        state.objects = nullptr;
        state.index = nullptr;
        state.name = {};
        return dc::finished(DC_OK);
    }
    if (!handle->objects)
        return dc::refused(DC_ERR_PARAMETER);
    state.objects = handle->objects;
    state.index = handle->index[0];
    std::snprintf(state.name.data(), state.name.size(), "%s", handle->name);
    return dc::finished(DC_OK);
}

dc_error dc_enable_index_entries(const void* enable) {
    if (enable)
        state.index_entries = true;
    return dc::finished(DC_OK);
}

dc_error dc_start_reading(void) {
    return dc::finished(dc_tx_enter(false, 0));
}

dc_error dc_start_writing(int32_t) {
    return dc::finished(dc_tx_enter(true, 0));
}

dc_error dc_end_reading(void) {
    // Keeps a caller that means to end a read from committing changes. With no transaction open
    // the call goes on to dc_commit, which then has nothing to do and succeeds.
    if (state.state == transaction::writing)
        return dc::refused(DC_ERR_TRANSACTION);
    return dc_commit();
}

dc_error dc_commit(void) {
    QV_TRY(commit_current_object());
    if (state.state == transaction::none)
        return dc::finished(DC_OK);
    // The member commits before the local store does, so that its refusal can still cancel the
    // local changes.
    if ((state.hook.armed || state.hook.pending) && state.hook.member &&
        state.hook.member->commit() != 0) {
        dc_cancel();
        return dc::refused(DC_ERR_COMMIT_REFUSED);
    }
    return dc::finished(end_with_commit());
}

dc_error dc_cancel(void) {
    if (state.hook.member)
        state.hook.member->cancel();
    // The steps go on whatever the one before them gave, and the first failure is the one
    // returned. The object is cancelled before the transaction that holds it.
    dc_error result = cancel_current_object();
    if (state.state != transaction::none) {
        const objst_error rc = OBJST_cancel_transaction(state.objects);
        if (rc != OBJST_OK) {
            log_write("DATACOMM: Error in canceling cancel_transaction.",
                      LOG_STATUS_CODE(rc, module_number));
            if (result == DC_OK)
                result = dc::store_failed(rc);
        }
    }
    end_transaction();
    return dc::finished(result);
}
