// Inserting, replacing and deleting one record.
//
// A change keeps this rule, which OBJIX_check tests: keys with one prefix go on into a further
// container only from a container that begins with that prefix.
#include "objix/free_list.h"
#include "objix/handles.h"
#include "objix/record_data.h"
#include "objix/records.h"
#include "objix/runs.h"
#include "objix/search.h"

namespace qv::objix {
namespace {

// What one call wants. `buffer` receives the old data and then supplies the new.
struct request {
    byte_view key;
    byte_span buffer;
    // Gets the length of the old data, 0 when there is no record, and sets that of the new; 0
    // deletes. False leaves everything as it is.
    function_ref<bool(byte_view key, std::uint32_t& length)> change;
    std::uint32_t* needed_len;
};

// One change from search to write, used for a single run(). locate() fixes place_, slot_ and
// held_, the caller's function picks the operation by the length it leaves, and the operation
// checks what can be refused before it calls begin_change(). After that call a failure may leave
// the change half made, so refuse() must not be used any more.
class modification {
public:
    modification(database& db, const request& wanted) : db_(db), wanted_(wanted) {
        // The caller's key may lie in the buffer that is about to be filled.
        copy_bytes(db.key_buffer.data(), wanted.key);
        key_ = {db.key_buffer.data(), wanted.key.size()};
    }

    objix_error run() {
        QV_TRY(db_.ramkeys.attach());
        QV_TRY(locate());
        std::uint32_t length = old_.data_length;
        // A caller who declines is no failure: nothing has been changed up to here.
        if (const user_function_scope inside(db_); !wanted_.change(key_, length))
            return OBJIX_OK;
        if (length == 0)
            return found_ ? erase() : refuse(OBJIX_ERR_NOT_FOUND);
        QV_TRY(take_new_data(length));
        return found_ ? replace() : insert();
    }

    // The failure that run() answered has changed nothing, and shows no damage.
    bool was_refused() const { return refused_; }

private:
    // Only for a state in which nothing is changed yet: modify_in() then leaves out
    // recovery_on_failure().
    objix_error refuse(objix_error code) {
        refused_ = true;
        return code;
    }

    ramkey& current() const { return db_.ramkeys.at(place_); }
    element new_element() const { return {key_, data_, std::uint32_t(data_.size())}; }

    bool have_same_prefix(const ramkey& a, const ramkey& b) const {
        return db_.order(db_.ramkeys.prefix_of(a).bytes, db_.ramkeys.prefix_of(b).bytes) == 0;
    }

    // The key is cut to the prefix length, since a ram-key holds no more than that to compare
    // with.
    bool has_prefix_of_key(const ramkey& other) const {
        return db_.order(db_.ramkeys.prefix_of(other).bytes,
                         cut_to(key_, db_.sizes.prefix_length)) == 0;
    }

    objix_error locate();
    objix_error take_new_data(std::uint32_t length);
    objix_error begin_change(bool ramkeys_change);
    objix_error room_for_ramkeys(std::size_t added);
    objix_error reserve(std::uint32_t containers);
    objix_error write_current();

    objix_error insert();
    objix_error place_record();
    objix_error settle_gap();
    objix_error may_go_in_front(bool& allowed) const;
    objix_error insert_alone();
    objix_error replace();
    objix_error split();

    objix_error erase();
    objix_error remove_container();
    bool may_merge() const;
    objix_error merge_or_write();

    database& db_;
    const request& wanted_;
    // key_ views the database's key buffer, data_ the caller's buffer; neither points into a
    // container, so both outlast held_.
    byte_view key_, data_;
    cursor place_;
    pinned_container held_;
    // Where the record is in held_, or where it would go; equal to the count when it belongs
    // behind the last.
    std::uint32_t slot_ = 0;
    element old_{};
    bool found_ = false;
    bool refused_ = false;
};

// Finds the record and reads its data, or finds the place for it.
objix_error modification::locate() {
    // With no containers, place_ and held_ stay empty, and insert() must not look at them.
    if (db_.ramkeys.entries() == 0)
        return OBJIX_OK;
    search sought(db_, key_, false);
    // The place of the last change is only a guess; when it does not suit the key, the full search
    // runs.
    if (!sought.try_container(db_.last_modified, place_))
        QV_TRY(sought.find_container(place_));
    db_.last_modified = place_;
    QV_TRY(db_.visit(current(), held_));

    // Records mostly come in key order, as a set is filled or a table loaded: a key above the
    // container's last one goes behind it, with no search.
    element last;
    if (const std::uint32_t count = held_.count();
        held_.read(count - 1, last) && sought.order_of(last.key) < 0)
        slot_ = count;
    else
        QV_TRY(sought.find_slot(held_, slot_));

    element stored;
    found_ = slot_ < held_.count() && held_.read(slot_, stored) && sought.order_of(stored.key) == 0;
    if (!found_)
        return OBJIX_OK;

    // The record keeps its own key, which under a caller's order may differ from the given one.
    copy_bytes(db_.key_buffer.data(), stored.key);
    // From here on the operations and the caller's function see the stored key.
    key_ = {db_.key_buffer.data(), stored.key.size()};
    old_ = stored;
    const objix_error rc = copy_data(db_, held_, slot_, stored, wanted_.buffer, wanted_.needed_len);
    if (rc != OBJIX_OK)
        return rc == OBJIX_ERR_BUFFER_TOO_SMALL ? refuse(rc) : rc;
    // Reading a long record moved held_ to the last container of its chain. Erasing needs the
    // first one, whose link leads to the rest.
    return old_.is_whole() ? OBJIX_OK : db_.visit(current(), held_);
}

// Every refusal here comes before begin_change(), so the stored record is untouched, though the
// caller's function has already run.
objix_error modification::take_new_data(std::uint32_t length) {
    const objix_parameters& limits = db_.sizes.parameters;
    if (length < std::uint32_t(limits.minlen_of_data) ||
        length > std::uint32_t(limits.maxlen_of_data))
        return refuse(OBJIX_ERR_DATA_LENGTH);
    if (length > wanted_.buffer.size()) {
        if (wanted_.needed_len)
            *wanted_.needed_len = length;
        return refuse(OBJIX_ERR_BUFFER_TOO_SMALL);
    }
    data_ = wanted_.buffer.first(length);
    // At least one byte of data must fit beside the key, or a chain could not advance;
    // containers_for() gives 0 for such a key.
    if (db_.sizes.area_start + sizeof(element_header) + key_.size() >= db_.sizes.container_size)
        return refuse(OBJIX_ERR_KEY_TOO_LONG);
    return OBJIX_OK;
}

// Comes before the first write of each operation. The ram-keys are marked before they change, so
// that a change broken off midway still shows in the mark.
objix_error modification::begin_change(bool ramkeys_change) {
    QV_TRY(db_.begin_change());
    if (ramkeys_change)
        db_.state->ramkeys_changed = 1;
    return OBJIX_OK;
}

// Ram-keys that are added after the current one need a new segment when its own is full, and none
// may be left: the change is refused before any of it is made.
objix_error modification::room_for_ramkeys(std::size_t added) {
    // With a capacity of 100 and 98 ram-keys in the segment, 2 more fit and 3 need a new segment.
    // An empty database has no segment yet, so it always needs one.
    const bool fits = db_.ramkeys.entries() != 0 &&
                      std::uint64_t(place_.count) + added <= db_.sizes.segment_capacity;
    return fits || db_.ramkeys.can_take_segment() ? OBJIX_OK : refuse(OBJIX_ERR_NO_RAMKEY_SEGMENT);
}

// Begins a change that takes more containers.
objix_error modification::reserve(std::uint32_t containers) {
    bool possible = false;
    // Asked before the change begins: a full disk is then a refusal and not damage.
    QV_TRY(can_allocate(db_, containers, possible));
    return possible ? begin_change(true) : refuse(OS_ERR_DISK_FULL);
}

objix_error modification::write_current() {
    // The ram-key repeats the used end, from which may_merge() judges a neighbour without reading
    // its container.
    current().used_end = held_.used_end();
    return db_.cache.write(held_, container_type::data);
}

objix_error modification::insert() {
    QV_TRY(db_.ramkeys.entries() == 0 ? insert_alone() : place_record());
    // Counted after the work, so a refused or failed insert does not show in the numbers.
    db_.state->inserts.count();
    ++db_.state->record_count;
    return OBJIX_OK;
}

// Tries the found container first, then a container of its own where joining would break the
// prefix rule or meet a long record, and splits when there is no room.
objix_error modification::place_record() {
    if (slot_ == held_.count())
        QV_TRY(settle_gap());
    bool may_join = !held_.holds_long_record();
    if (may_join && slot_ == 0)
        QV_TRY(may_go_in_front(may_join));
    if (!may_join) {
        // A long record is alone in its container, so slot_ is 0 or 1 here: the new container goes
        // in front of this one or behind it.
        place_.index += slot_;
        return insert_alone();
    }
    // Either limit can be met first: many small records use up the slots while bytes are still
    // free.
    if (!held_.has_room(new_element().size()) || held_.count() == db_.sizes.slots)
        return split();

    QV_TRY(begin_change(true));
    held_.insert(slot_, key_, data_);
    // The ram-key stands for the first key of its container and has to follow it.
    if (slot_ == 0)
        db_.ramkeys.set_first_key(place_, key_);
    return write_current();
}

// A key that falls between two containers goes to the second when that begins with its prefix, or
// when the first is a long record's.
objix_error modification::settle_gap() {
    if (db_.ramkeys.is_last(place_))
        return OBJIX_OK;
    cursor next = place_;
    QV_TRY(db_.ramkeys.advance(next));
    if (!held_.holds_long_record() && !has_prefix_of_key(db_.ramkeys.at(next)))
        return OBJIX_OK;
    // The key is above all of the first container and below all of the second, so its slot there
    // is 0 without a search.
    place_ = next;
    slot_ = 0;
    return db_.visit(current(), held_);
}

// Tells whether the key may become the container's first. Say prefixes have 2 bytes and two
// neighbouring containers begin with "ab". With "aa" put in front of the first, "ab" would go on
// into the second from a container that begins with "aa", which the rule forbids; the key then
// gets its own container.
objix_error modification::may_go_in_front(bool& allowed) const {
    allowed = db_.ramkeys.is_last(place_) || has_prefix_of_key(current());
    if (allowed)
        return OBJIX_OK;
    cursor next = place_;
    QV_TRY(db_.ramkeys.advance(next));
    allowed = !have_same_prefix(current(), db_.ramkeys.at(next));
    return OBJIX_OK;
}

objix_error modification::insert_alone() {
    // The neighbour is not changed, so its cache slot is given back before new containers are
    // taken.
    held_.release();
    const element record = new_element();
    // Must come before reserve(), which begins the change: a refusal after that would be wrong.
    QV_TRY(room_for_ramkeys(1));
    QV_TRY(reserve(containers_for(db_.sizes, record)));
    return add_run(db_, place_, {&record, 1});
}

objix_error modification::replace() {
    // A long record is only deleted; refused here, it has not been touched.
    if (!old_.is_whole())
        return refuse(OBJIX_ERR_LONG_RECORD);
    // Only the growth needs room: from 100 to 130 bytes, 30 more.
    if (data_.size() > old_.data_length && !held_.has_room(data_.size() - old_.data_length)) {
        QV_TRY(split());
    } else {
        // At equal length the used end stays the same, and so does the ram-key.
        QV_TRY(begin_change(data_.size() != old_.data_length));
        held_.replace_data(slot_, old_, data_);
        // Only a record that shrinks can make the container small enough to merge.
        QV_TRY(data_.size() < old_.data_length ? merge_or_write() : write_current());
    }
    db_.state->replacements.count();
    return OBJIX_OK;
}

// Lays out the container's records anew, with the new one among them, as one or more runs. The
// first run stays in this container, and the others get containers behind it.
objix_error modification::split() {
    // The elements point into this copy, because held_ is emptied and refilled while they are
    // still read.
    byte_vector bytes(held_.bytes(), held_.bytes() + held_.used_end());
    const container before(bytes.data(), db_.sizes);
    std::vector<element> elements;
    elements.reserve(before.count() + 1);
    for (std::uint32_t slot = 0; slot < before.count(); ++slot) {
        element& next = elements.emplace_back();
        // Checked before the change begins. A long record in a container with others, or one
        // without data, means a corrupt container.
        if (!before.read(slot, next) || !next.is_whole() || next.data.empty())
            return db_.bad_element(held_, slot);
    }
    if (found_)
        elements[slot_] = new_element();
    else
        elements.insert(elements.begin() + slot_, new_element());

    const std::vector<objix::run> runs = cut_into_runs(db_, elements);
    // The first run keeps its ram-key and its container, hence one less of each: three runs add
    // two ram-keys.
    QV_TRY(room_for_ramkeys(runs.size() - 1));
    QV_TRY(reserve(containers_for(db_.sizes, runs) - 1));
    db_.state->splits.count();
    held_.make_empty();
    QV_TRY(write_run(db_, place_, held_, runs.front()));
    held_.release();
    for (const objix::run further : std::span(runs).subspan(1)) {
        // Moves on by one each time, so the runs stand in key order.
        ++place_.index;
        QV_TRY(add_run(db_, place_, further));
    }
    return OBJIX_OK;
}

objix_error modification::erase() {
    QV_TRY(begin_change(true));
    // The last record takes its container along, and a long record, which is always alone, its
    // chain too.
    if (held_.count() == 1) {
        QV_TRY(remove_container());
    } else {
        held_.erase(slot_, old_);
        if (slot_ == 0) {
            element first;
            if (!held_.is_sound() || !held_.read(0, first))
                return db_.bad_element(held_, 0);
            // The second record has become the first, and the ram-key must now show its key.
            db_.ramkeys.set_first_key(place_, first.key);
        }
        QV_TRY(merge_or_write());
    }
    db_.state->deletes.count();
    --db_.state->record_count;
    return OBJIX_OK;
}

objix_error modification::remove_container() {
    // Read before the container is freed. It is 0 for a container without a chain, and
    // free_chain() then does nothing.
    const std::uint32_t chain = held_.head().next;
    QV_TRY(free_container(db_, held_));
    db_.ramkeys.remove(place_);
    return free_chain(db_, chain);
}

bool modification::may_merge() const {
    // Both neighbours must be in the same segment, since they are looked up by index there.
    if (place_.index == 0 || place_.index + 1 == place_.count)
        return false;
    const ramkey& previous = db_.ramkeys.at(place_, place_.index - 1);
    const ramkey& next = db_.ramkeys.at(place_, place_.index + 1);
    // Merging stops well short of a full container, so that the next insert does not split it
    // again: with 4096 bytes, 900 and 1100 merge, 1000 and 1048 do not. If this container's prefix
    // goes on into the next one, the previous one must begin with it too, as the merged container
    // will.
    return std::uint64_t(previous.used_end) + held_.used_end() < db_.sizes.container_size / 2 &&
           (!have_same_prefix(current(), next) || have_same_prefix(current(), previous));
}

objix_error modification::merge_or_write() {
    // Written even if a merge follows, so that the container and its ram-key are right when there
    // is none.
    QV_TRY(write_current());
    if (!may_merge())
        return OBJIX_OK;
    ramkey& previous = db_.ramkeys.at(place_, place_.index - 1);
    pinned_container target;
    QV_TRY(db_.visit(previous, target));
    // The ram-key chose the target, and a damaged one could lead back to this container or to one
    // with too many records.
    if (target.number() == held_.number() || target.count() + held_.count() > db_.sizes.slots)
        return db_.bad_element(target, 0);
    target.absorb(held_);
    previous.used_end = target.used_end();
    // The target has the records before remove_container() gives up their old place. `previous` is
    // not used after that, as the ram-keys may move.
    QV_TRY(db_.cache.write(target, container_type::data));
    return remove_container();
}

// Checks the key lengths before entering, so a bad key does not disturb others. Readers are looked
// for after entering, and a running fetch is reported ahead of another modify.
objix_error admit(const database& db, const request& wanted, writing_scope& writing) {
    if (wanted.key.size() > std::size_t(db.sizes.parameters.maxlen_of_keys))
        return OBJIX_ERR_KEY_TOO_LONG;
    if (wanted.key.size() < std::size_t(db.sizes.parameters.minlen_of_keys))
        return OBJIX_ERR_KEY_TOO_SHORT;
    const bool is_only_writer = writing.enter();
    if (writing.sees_readers())
        return OBJIX_ERR_MODIFY_DURING_FETCH;
    return is_only_writer ? OBJIX_OK : OBJIX_ERR_MODIFY_DURING_MODIFY;
}

objix_error modify_in(objix_handle handle, const request& wanted) {
    return with_database(handle, [&](database& db) -> objix_error {
        writing_scope writing(db);
        QV_TRY(db.traced(site::modify_refused, admit(db, wanted, writing)));
        // Must follow admit(): the constructor copies the key into the key buffer that the whole
        // database handle shares.
        modification change(db, wanted);
        const objix_error rc = within_memory([&] { return change.run(); });
        // Anything but a refusal may have stopped midway, and so goes through
        // recovery_on_failure(), success included.
        if (!change.was_refused())
            return db.recovery_on_failure(site::modify_failed, rc);
        // A missing record is an ordinary answer and is passed on without being noted as a
        // failure.
        return rc == OBJIX_ERR_NOT_FOUND ? rc : db.fail(site::modify_refused, rc);
    });
}

}  // namespace

objix_error modify(objix_handle handle, byte_view key, byte_span buffer, record_changer change,
                   std::uint32_t* needed_len) {
    // Named, because the request holds only a reference to it, which must last through the call.
    const auto without_key = [&](byte_view, std::uint32_t& length) { return change(length); };
    return modify_in(handle, {key, buffer, without_key, needed_len});
}

objix_error changes_of(objix_handle handle, change_mark& mark) {
    return with_database(handle, [&](const database& db) {
        const shared_state& state = *db.state;
        // The record count alone would miss a replacement, or an insert followed by a delete.
        mark = {state.inserts.value(), state.replacements.value(), state.deletes.value(),
                state.record_count};
        return OBJIX_OK;
    });
}

}  // namespace qv::objix

objix_error OBJIX_modify(objix_handle handle, const void* key, uint32_t key_len, void* buffer,
                         uint32_t buffer_size, objix_modify_fn change, uint32_t* needed_len) {
    using namespace qv;
    const auto in_c = [&](byte_view found, std::uint32_t& length) {
        // The C function answers 0 to go on. Any other value leaves the record alone, and the call
        // still succeeds.
        return change(found.data(), found.size(), buffer, buffer_size, &length) == 0;
    };
    return objix::modify_in(
        handle, {bytes_at(key, key_len), writable_bytes_at(buffer, buffer_size), in_c, needed_len});
}
