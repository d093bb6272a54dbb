/*
 * Tracks what one handle is doing and lets a call through only if its transaction and object
 * states permit it. A transaction takes the store's lock at its beginning and gives it back in
 * end(), which both commit and cancel go through. In between, the begin calls look up ids or make
 * them, then start a record in writer_, which append fills and commit_object or cancel_object
 * finishes. Fetches find a record through the index and pass its segments to the caller's
 * receiver. Calls check the state before they change it, so a refused call leaves the handle as it
 * was.
 */
#include "objst/transaction.h"

#include <algorithm>
#include <limits>

#include "base/scope_exit.h"
#include "base/status.h"
#include "objid/id_format.h"

namespace qv::objst {

// ---- Beginning and ending ----

objst_error transaction::begin_exclusive(std::int32_t seconds) {
    if (is_active())
        return store_.trace.fail(site::begin_transaction, OBJST_ERR_TRANSACTION_ACTIVE);
    QV_TRY(store_.lock_for_writing(seconds));
    // If the header cannot be marked, the lock must not stay behind: kind_ is still none then, so
    // no later commit or cancel would release it.
    scope_exit unlock([&] { store_.unlock(); });
    QV_TRY(store_.file.mark_in_use());
    unlock.dismiss();
    kind_ = kind::exclusive;
    return OBJST_OK;
}

objst_error transaction::begin_fetch() {
    if (is_active())
        return store_.trace.fail(site::begin_transaction, OBJST_ERR_TRANSACTION_ACTIVE);
    QV_TRY(store_.lock_for_reading());
    kind_ = kind::fetch;
    return OBJST_OK;
}

objst_error transaction::commit(byte_span buffer, const segment_consumer* consumer) {
    return end([&] {
        // A transaction that has entered no object has nothing to commit and ends as a cancel
        // does.
        if (store_.objects.empty())
            return objst::cancel(store_);
        return objst::commit(store_, writer_, {numbers_taken_, buffer, consumer});
    });
}

objst_error transaction::cancel() {
    return end([&] { return objst::cancel(store_); });
}

void transaction::abandon() {
    // The object state is cleared first because end() refuses to run while an object is being
    // modified.
    object_ = object_state::none;
    if (is_running())
        cancel();
}

objst_error transaction::end(function_ref<objst_error()> finish_writing) {
    if (!is_running())
        return store_.trace.fail(site::end_transaction, OBJST_ERR_NO_TRANSACTION);
    if (object_ == object_state::modifying)
        return store_.trace.fail(site::end_transaction, OBJST_ERR_MODIFY_ACTIVE);

    const bool exclusive = kind_ == kind::exclusive;
    // While the writing is finished, is_active() is true but is_running() is false. A call on this
    // handle from within, such as from the consumer, can therefore neither begin a transaction nor
    // use or end this one.
    kind_ = kind::ending;
    object_ = object_state::none;
    objst_error rc = OBJST_OK, unlocked = OBJST_OK;
    {
        // Runs at the end of the inner block, whether or not the writing succeeded, so the handle
        // always becomes idle. The lock is released last, after the store's lists have been
        // emptied. The block has to close before the return statement, which reads the result of
        // the unlocking.
        const scope_exit become_idle([&] {
            writer_.reset();
            store_.objects.cut_to(0);
            store_.changes.forget();
            numbers_taken_ = 0;
            kind_ = kind::none;
            unlocked = store_.unlock();
        });
        // A fetch transaction has nothing to finish, so its result is that of the unlocking alone.
        if (exclusive)
            rc = finish_writing();
    }
    return rc != OBJST_OK ? rc : unlocked;
}

// ---- What a call may require ----

objst_error transaction::require_exclusive(site place, objst_error in_fetch_transaction) const {
    if (kind_ == kind::exclusive)
        return OBJST_OK;
    // The caller chooses the code for a fetch transaction; with none running, or one that is
    // ending, it is OBJST_ERR_NO_TRANSACTION.
    return store_.trace.fail(place, is_running() ? in_fetch_transaction : OBJST_ERR_NO_TRANSACTION);
}

objst_error transaction::require_unfailed(site place) const {
    return writer_.has_failed() ? store_.trace.fail(place, OBJST_ERR_ONLY_CANCEL) : OBJST_OK;
}

objst_error transaction::require_object(site place) const {
    if (object_ == object_state::modifying)
        return OBJST_OK;
    return store_.trace.fail(place, OBJST_ERR_MODIFY_NOT_ACTIVE);
}

objst_error transaction::object_under_way(const objst_object_header*& header) const {
    QV_TRY(require_unfailed(site::attachment_record));
    QV_TRY(require_exclusive(site::attachment_record, OBJST_ERR_ONLY_DURING_MODIFY));
    if (object_ != object_state::modifying)
        return store_.trace.fail(site::attachment_record, OBJST_ERR_ONLY_DURING_MODIFY);
    // The pointer leads to the writer's own header, not to a copy.
    header = &writer_.begun_header();
    return OBJST_OK;
}

objst_error transaction::object_fetched(const objst_object_header*& header) const {
    if (!is_running())
        return store_.trace.fail(site::attachment_read, OBJST_ERR_NO_TRANSACTION);
    if (object_ != object_state::fetching)
        return store_.trace.fail(site::attachment_read, OBJST_ERR_ONLY_DURING_FETCH);
    // The next fetch overwrites this header, so the pointer must not be used beyond it.
    header = &fetched_;
    return OBJST_OK;
}

// ---- Writing objects ----

objst_error transaction::prepare_object() {
    QV_TRY(require_unfailed(site::begin_object));
    if (object_ == object_state::modifying)
        return store_.trace.fail(site::begin_object, OBJST_ERR_MODIFY_ACTIVE);
    QV_TRY(require_exclusive(site::begin_object, OBJST_ERR_FETCH_TRANSACTION));
    if (store_.objects.full())
        return store_.trace.fail(site::begin_object, OBJST_ERR_TOO_MANY_OBJECTS);
    // Reached only when the checks have passed, so a refused call leaves a fetched object open to
    // the attachment calls. The count is noted for cancel_object, which goes back to it.
    object_ = object_state::none;
    numbers_before_object_ = numbers_taken_;
    return writer_.write_held();
}

void transaction::begin_object(const objst_object_header& header, begin_mode mode,
                               position old_record) {
    writer_.begin(header, mode, old_record);
    object_ = object_state::modifying;
}

objst_error transaction::begin_modify(const dc_object_id& id, std::int32_t* attachment_count,
                                      const reading* old_version) {
    QV_TRY(prepare_object());
    record_reader reader(store_.file, store_.trace);
    objst_object_header header;
    position at = no_position;
    QV_TRY(read_current(id, reader, header, at));
    if (attachment_count)
        *attachment_count = header.attachment_count;

    // The object is under way already for the function that gets the old version.
    begin_object(header, old_version ? begin_mode::modify_fetch : begin_mode::modify, at);
    // From here on the state is modifying, so a failure to deliver the old version has to cancel
    // the new one, or the handle would still hold an object that the caller believes was never
    // begun.
    scope_exit give_up([&] { cancel_object(); });
    if (old_version)
        QV_TRY(reader.read_segments(old_version->buffer, old_version->receive));
    give_up.dismiss();
    return OBJST_OK;
}

objst_error transaction::is_taken(const dc_object_id& id, bool& taken) const {
    position at = no_position;
    const objst_error rc = store_.index.find(id, at);
    taken = rc == OBJST_OK;
    // An absent id is an answer here, not a failure; other errors go to the caller.
    return rc == OBJIX_ERR_NOT_FOUND ? OBJST_OK : rc;
}

objst_error transaction::begin_new(dc_object_id& id) {
    QV_TRY(prepare_object());
    if (id.length < DC_ID_LOCAL_LENGTH || id.length > DC_ID_SIZE)
        return store_.trace.fail(site::new_number, OBJST_ERR_ID_LENGTH, id);

    // An id with location parts may have been given, and then it did not move the counter.
    const std::uint32_t last_local_id = store_.file.info().last_local_id;
    const auto objects = store_.objects.entries();
    // With last_local_id 100 and 2 numbers taken, the search starts at 102 and tries 103 first. If
    // that is taken and 104 is free, numbers_taken_ becomes 4, as skipped numbers count too.
    // last_local_id itself stays 100 here.
    std::uint32_t number = last_local_id + numbers_taken_;
    dc_object_id made = id;
    for (bool taken = true; taken;) {
        // Checked before the increment, which would otherwise wrap to 0 and search the old numbers
        // again. The caller's id is still unchanged at this point, because the search works on a
        // copy.
        if (number == std::numeric_limits<std::uint32_t>::max())
            return store_.trace.fail(site::new_number, OBJST_ERR_ID_AHEAD_OF_CLOCK);
        objid::set_object_number(made, ++number);
        QV_TRY(is_taken(made, taken));
        if (!taken && made.length > DC_ID_LOCAL_LENGTH)
            taken = std::any_of(objects.begin(), objects.end(), [&](const auto& other) {
                return objid::identical(other.id, made);
            });
    }
    numbers_taken_ = number - last_local_id;
    id = made;
    begin_object({.id = made}, begin_mode::create_new, no_position);
    return OBJST_OK;
}

objst_error transaction::begin_with_id(const dc_object_id& id) {
    QV_TRY(prepare_object());
    if (id.length < object_index::shortest_key)
        return store_.trace.fail(site::id_given, OBJST_ERR_ID_LENGTH, id);
    bool taken = false;
    QV_TRY(is_taken(id, taken));
    if (taken)
        return store_.trace.fail(site::id_given, OBJST_ERR_ID_EXISTS, id);

    std::uint32_t& last_local_id = store_.file.info().last_local_id;
    // A local id at or above the counter moves it, so that begin_new goes on after it: with the
    // counter at 100, a given 150 makes 151 the next number to try, while a given 90 changes
    // nothing. Once begin_new has taken numbers, the counter must stand still, because
    // numbers_taken_ is counted from it.
    if (id.length <= DC_ID_LOCAL_LENGTH && objid::object_number(id) >= last_local_id) {
        if (numbers_taken_ != 0)
            return store_.trace.fail(site::id_given, OBJST_ERR_ID_RESERVED, id);
        last_local_id = objid::object_number(id);
    }
    begin_object({.id = id}, begin_mode::create_id_given, no_position);
    return OBJST_OK;
}

objst_error transaction::append(byte_view data, bool last, std::int32_t index) {
    QV_TRY(require_unfailed(site::append));
    QV_TRY(require_object(site::append));
    return writer_.append(data, last, index);
}

objst_error transaction::commit_object() {
    QV_TRY(require_object(site::commit_object));
    QV_TRY(require_unfailed(site::commit_object));
    // If this fails, the object stays under way, so cancel_object can still drop it, and end()
    // refuses until that is done.
    QV_TRY(writer_.end());
    object_ = object_state::none;
    return OBJST_OK;
}

objst_error transaction::cancel_object() {
    // Unlike append and commit_object, this does not ask whether the writer has failed, since
    // cancelling is the way out of that. The numbers go back as well, so the next begin_new tries
    // the same ones again.
    QV_TRY(require_object(site::cancel_object));
    object_ = object_state::none;
    numbers_taken_ = numbers_before_object_;
    return writer_.cancel();
}

// ---- Reading objects ----

objst_error transaction::prepare_fetch() {
    QV_TRY(require_unfailed(site::fetch));
    if (!is_running())
        return store_.trace.fail(site::fetch, OBJST_ERR_NO_TRANSACTION);
    if (object_ == object_state::modifying)
        return store_.trace.fail(site::fetch, OBJST_ERR_FETCH_DURING_MODIFY);
    // A fetch that fails before deliver may have overwritten fetched_, so the attachment calls are
    // shut out until a header has been read whole.
    object_ = object_state::none;
    return writer_.write_held();
}

objst_error transaction::read_current(const dc_object_id& id, record_reader& reader,
                                      objst_object_header& header, position& at) {
    const objst_error found = store_.find_record(id, at);
    if (found != OBJST_OK)
        return found == OBJIX_ERR_NOT_FOUND ? store_.trace.fail(site::absent, found, id) : found;
    QV_TRY(reader.read_header(at, id, header));
    // A deleted object still has a record that the index can lead to. Callers get the same code as
    // for an absent id, and only the site in the trace tells the two apart.
    return header.deleted ? store_.trace.fail(site::record_deleted, OBJIX_ERR_NOT_FOUND, id)
                          : OBJST_OK;
}

objst_error transaction::deliver(record_reader& reader, std::int32_t* attachment_count,
                                 const reading& to) {
    // Set before the segments are read, so that the receiver can already use the attachment calls
    // on this object.
    object_ = object_state::fetching;
    if (attachment_count)
        *attachment_count = fetched_.attachment_count;
    return reader.read_segments(to.buffer, to.receive);
}

objst_error transaction::fetch(const dc_object_id& id, std::int32_t* attachment_count,
                               const reading& to) {
    QV_TRY(prepare_fetch());
    record_reader reader(store_.file, store_.trace);
    position at = no_position;
    QV_TRY(read_current(id, reader, fetched_, at));
    return deliver(reader, attachment_count, to);
}

objst_error transaction::fetch_next(dc_object_id& id, std::int32_t* attachment_count,
                                    const reading& to) {
    QV_TRY(prepare_fetch());
    record_reader reader(store_.file, store_.trace);
    do {
        position at = no_position;
        // The id is both the starting point and the result. The loop depends on find_next moving
        // it on: from 7, with 8 deleted and 9 present, the second round delivers 9.
        QV_TRY(store_.trace.traced(site::fetch_next, store_.index.find_next(id, at), id));
        QV_TRY(reader.read_header(at, id, fetched_));
    } while (fetched_.deleted);
    return deliver(reader, attachment_count, to);
}

objst_error transaction::scan(const dc_object_id& prefix,
                              function_ref<bool(const dc_object_id&)> go_on) {
    // Either kind of transaction will do, and the object state is neither asked nor changed, so a
    // scan may run while an object is being modified.
    if (!is_running())
        return store_.trace.fail(site::index_scan, OBJST_ERR_NO_TRANSACTION);
    return store_.index.scan(prefix, go_on);
}

}  // namespace qv::objst
