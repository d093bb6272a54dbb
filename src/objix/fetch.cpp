// The walk over the records that stand in one relation to a key.
#include "objix/handles.h"
#include "objix/record_data.h"
#include "objix/records.h"
#include "objix/search.h"

namespace qv::objix {
namespace {

// A key to fetch by is at most this part of a container.
constexpr std::uint32_t key_share = 4;

// The walk keeps a reference to this, not a copy, so it must live until run() returns.
struct request {
    byte_view key;
    objix_fetch_operation operation;
    byte_span buffer;
    record_receiver receive;
    std::uint32_t* needed_len;
};

// The matches are always one stretch of the key order: the walk finds its start and runs to its
// end.
class walk {
public:
    walk(database& db, const request& wanted)
        : db_(db), wanted_(wanted), search_(db, wanted.key, is(OBJIX_FETCH_GEN_EQ)) {}

    // The slot from find_start counts in the first container alone; later ones are handed over
    // from slot 0. With keys a, c, e in one container and g in the next, GE c gives c and e, then
    // advances and gives g. EQ does not go on to a second container.
    objix_error run() {
        if (db_.ramkeys.entries() == 0)
            return OBJIX_ERR_NOT_FOUND;
        std::uint32_t slot = 0;
        QV_TRY(find_start(slot));
        QV_TRY(hand_over_from(slot));
        while (!done_ && !is(OBJIX_FETCH_EQ) && !db_.ramkeys.is_last(place_)) {
            QV_TRY(db_.ramkeys.advance(place_));
            const ramkey& next = db_.ramkeys.at(place_);
            // A prefix beyond the wanted key shows that this container lies past the end, so the
            // walk stops without visiting it. An equal prefix settles nothing, because a ram-key
            // holds just the first bytes of a key; is_past_end() then decides record by record.
            if (!is_open_ended() && search_.order_of_prefix(next) > 0)
                break;
            QV_TRY(db_.visit(next, held_));
            QV_TRY(hand_over_from(0));
        }
        return matched_ ? OBJIX_OK : OBJIX_ERR_NOT_FOUND;
    }

private:
    bool is(objix_fetch_operation operation) const { return wanted_.operation == operation; }
    bool is_open_ended() const { return is(OBJIX_FETCH_GE) || is(OBJIX_FETCH_GT); }

    // LT and LE begin at the very first key and rely on is_past_end() to stop. The other
    // operations search for their start.
    objix_error find_start(std::uint32_t& slot) {
        if (is(OBJIX_FETCH_LT) || is(OBJIX_FETCH_LE)) {
            QV_TRY(db_.ramkeys.seat(0, place_));
            return db_.visit(db_.ramkeys.at(place_), held_);
        }
        QV_TRY(search_.find_container(place_));
        QV_TRY(db_.visit(db_.ramkeys.at(place_), held_));
        QV_TRY(search_.find_slot(held_, slot));
        element first;
        // GT steps over the wanted key itself. The slot may end up equal to the count: nothing is
        // handed over here and run() moves on to the next container. An element that cannot be
        // read is passed by, since hand_over_from() meets it again and reports it.
        if (is(OBJIX_FETCH_GT) && slot < held_.count() && held_.read(slot, first) &&
            search_.order_of(first.key) == 0)
            ++slot;
        return OBJIX_OK;
    }

    // The order is that of the record's key against the wanted one, positive when it lies beyond.
    // For LE m, the keys l and m pass and n ends the walk; LT ends at m already.
    bool is_past_end(byte_view key) const {
        if (is_open_ended())
            return false;
        const int order = search_.order_of(key);
        return is(OBJIX_FETCH_LT) ? order >= 0 : is(OBJIX_FETCH_LE) ? order > 0 : order != 0;
    }

    objix_error hand_over_from(std::uint32_t slot) {
        for (const std::uint32_t count = held_.count(); slot < count && !done_; ++slot) {
            element record;
            if (!held_.read(slot, record))
                return db_.bad_element(held_, slot);
            done_ = is_past_end(record.key);
            if (done_)
                break;
            QV_TRY(copy_data(db_, held_, slot, record, wanted_.buffer, wanted_.needed_len));
            matched_ = true;
            db_.state->fetch_function_calls.count();
            // The receiver is user code: while it runs, resolve() refuses handles of this
            // database, so it cannot move containers under the walk.
            const user_function_scope inside(db_);
            // A receiver that declines more records ends the walk without an error, as matched_ is
            // set by then.
            done_ = !wanted_.receive(record.key, wanted_.buffer.first(record.data_length)) ||
                    is(OBJIX_FETCH_EQ);
        }
        return OBJIX_OK;
    }

    database& db_;
    const request& wanted_;
    search search_;
    cursor place_;
    pinned_container held_;
    bool matched_ = false;
    bool done_ = false;
};

objix_error fetch_from(database& db, const request& wanted) {
    if (wanted.key.empty())
        return OBJIX_ERR_KEY_TOO_SHORT;
    // With containers of 4096 bytes, a key of 1024 bytes passes and one of 1025 is too long.
    if (wanted.key.size() > db.sizes.container_size / key_share)
        return OBJIX_ERR_KEY_TOO_LONG;
    if (wanted.operation < OBJIX_FETCH_LT || wanted.operation > OBJIX_FETCH_GEN_EQ)
        return OBJIX_ERR_OPERATION;
    db.state->fetches.count();

    // Asked first so as not to disturb the writer, and again for one that began meanwhile.
    if (db.state->modify_running)
        return OBJIX_ERR_FETCH_DURING_MODIFY;
    const reading_scope reading(db);
    if (db.state->modify_running)
        return OBJIX_ERR_FETCH_DURING_MODIFY;

    QV_TRY(db.ramkeys.attach());
    return walk(db, wanted).run();
}

}  // namespace

objix_error fetch(objix_handle handle, byte_view key, objix_fetch_operation operation,
                  byte_span buffer, record_receiver receive, std::uint32_t* needed_len) {
    return with_database(handle, [&](database& db) {
        const objix_error rc = fetch_from(db, {key, operation, buffer, receive, needed_len});
        // Finding nothing is an ordinary answer, so it is counted and not traced.
        if (rc != OBJIX_ERR_NOT_FOUND)
            return db.traced(site::fetch, rc);
        db.state->fetches_without_match.count();
        return rc;
    });
}

}  // namespace qv::objix

objix_error OBJIX_fetch(objix_handle handle, const void* key, uint32_t key_len,
                        objix_fetch_operation operation, objix_fetch_fn receive, void* buffer,
                        uint32_t buffer_len, uint32_t* needed_len) {
    using namespace qv;
    return objix::fetch(
        handle, bytes_at(key, key_len), operation, writable_bytes_at(buffer, buffer_len),
        [&](byte_view found, byte_span data) {
            // The C callback returns 0 to go on; anything else stops the walk.
            return receive(found.data(), found.size(), buffer, buffer_len, data.size()) == 0;
        },
        needed_len);
}
