// Filling an empty database from another or from records in order, and emptying one.
#include <quillmarsh/objix.h>

#include "objix/free_list.h"
#include "objix/handles.h"
#include "objix/records.h"
#include "objix/runs.h"

namespace qv::objix {
namespace {

// fill_from copies containers byte for byte, with the offsets in them, so both sides must lay out
// a container alike.
bool are_compatible(const geometry& a, const geometry& b) {
    return a.container_size == b.container_size && a.state_size == b.state_size &&
           a.segment_size == b.segment_size && a.prefix_length == b.prefix_length &&
           a.directory_size == b.directory_size;
}

// Copies a data container and its chain; `number` goes from the source's to the copy's.
objix_error copy_chain(database& source, database& target, le32& number) {
    pinned_container original, copies[2];
    le32* link = &number;
    container_type type = container_type::data;
    // The first container is read whatever its number; from then on a next of 0 ends the chain.
    // The bounds on i also stop a chain that loops back on itself: with a container_count of 10,
    // an eleventh container is refused.
    for (std::uint32_t i = 0; *link != 0 || i == 0; ++i, type = container_type::continuation) {
        QV_TRY(source.cache.read(*link, original));
        if (original.type() != type)
            return i == 0 ? OBJIX_ERR_FREE_CONTAINER : OBJIX_ERR_CHAIN_TYPE;

        // Each container of a chain holds at least one byte of the record.
        if (i == OBJIX_MAX_LENGTH || i == source.state->container_count)
            return OBJIX_ERR_CONTAINER_CORRUPT;

        // Two copies are held in turn because link points into the previous one, whose next is
        // still to be set. The one released here is from two rounds back.
        pinned_container& copy = copies[i % std::size(copies)];
        copy.release();
        QV_TRY(allocate_container(target, copy));
        // This brings over the source's next as well, so link, once it points at the copy's head,
        // yields the source container to read in the next round and is then overwritten with the
        // new number.
        copy.fill_from(original);
        QV_TRY(target.cache.write(copy, type));
        *link = copy.number();
        link = &copy.head().next;
    }
    return OBJIX_OK;
}

objix_error copy_records(database& source, database& target) {
    QV_TRY(target.begin_change());
    target.state->ramkeys_changed = 1;
    for (std::uint32_t entry = 0; entry < source.ramkeys.entries(); ++entry) {
        cursor from, to;
        // The ram-keys that add_copy_of puts in the target still name the source's containers.
        // copy_chain starts from that number and replaces it in place.
        QV_TRY(source.ramkeys.seat(entry, from));
        QV_TRY(target.ramkeys.add_copy_of(from, to));
        for (; to.index < to.count; ++to.index)
            QV_TRY(copy_chain(source, target, target.ramkeys.at(to).container));
    }
    // Set only when all chains are over. A failure before this point reaches change_whole, which
    // has the target marked as needing recovery.
    target.state->record_count = source.state->record_count;
    return OBJIX_OK;
}

template <typename Change>
objix_error change_whole(database& db, site place, Change change) {
    // The scope clears modify_running on each way out, but only if this call set it. Being refused
    // here leaves the database as it was, while a failure inside the change sets recovery_needed.
    writing_scope writing(db);
    if (!writing.enter())
        return db.fail(place, OBJIX_ERR_MODIFY_DURING_MODIFY);
    return db.recovery_on_failure(place, within_memory(change));
}

objix_error copy(database& source, database& target) {
    if (target.state->record_count != 0 || target.ramkeys.entries() != 0)
        return target.fail(site::copy, OBJIX_ERR_NOT_EMPTY);
    if (!are_compatible(source.sizes, target.sizes))
        return target.fail(site::copy, OBJIX_ERR_NOT_COMPATIBLE);
    QV_TRY(source.ramkeys.attach());
    QV_TRY(target.ramkeys.attach());
    // An empty source is a success that never reaches begin_change, so the target is not marked as
    // changed.
    if (source.ramkeys.entries() == 0)
        return OBJIX_OK;
    const reading_scope reading(source);
    return change_whole(target, site::copy, [&] { return copy_records(source, target); });
}

// The records as elements, if a modify would take each of them and their keys rise strictly.
objix_error admit_records(const database& db, std::span<const record> records,
                          std::vector<element>& elements) {
    const objix_parameters& limits = db.sizes.parameters;
    elements.reserve(records.size());
    for (const record& next : records) {
        // The key must leave room for at least one byte of data in its container. If area_start
        // and the element header take 120 of 1024 bytes, a key of 903 passes this test and one of
        // 904 does not.
        if (next.key.size() > std::size_t(limits.maxlen_of_keys) ||
            db.sizes.area_start + sizeof(element_header) + next.key.size() >=
                db.sizes.container_size)
            return OBJIX_ERR_KEY_TOO_LONG;
        if (next.key.size() < std::size_t(limits.minlen_of_keys))
            return OBJIX_ERR_KEY_TOO_SHORT;
        // Empty data is refused even where minlen_of_data is 0.
        if (next.data.size() < std::size_t(std::max(limits.minlen_of_data, 1)) ||
            next.data.size() > std::size_t(limits.maxlen_of_data))
            return OBJIX_ERR_DATA_LENGTH;
        // Equal keys fail here too, so a duplicate refuses the whole load before anything is
        // written.
        if (!elements.empty() && db.order(elements.back().key, next.key) >= 0)
            return OBJIX_ERR_OPERATION;
        // The element only views the record's bytes, which therefore have to stay in place until
        // load_runs is done.
        elements.push_back({next.key, next.data, std::uint32_t(next.data.size())});
    }
    return OBJIX_OK;
}

// The containers are filled as a split fills them, each run behind the last.
objix_error load_runs(database& db, std::span<const run> runs, std::uint32_t records) {
    QV_TRY(db.begin_change());
    db.state->ramkeys_changed = 1;
    cursor place;
    for (const run next : runs) {
        QV_TRY(add_run(db, place, next));
        ++place.index;
    }
    db.state->record_count = records;
    for (std::uint32_t n = 0; n < records; ++n)
        db.state->inserts.count();
    return OBJIX_OK;
}

objix_error load_into(database& db, std::span<const record> records) {
    QV_TRY(db.ramkeys.attach());
    if (db.state->record_count != 0 || db.ramkeys.entries() != 0)
        return db.fail(site::modify_refused, OBJIX_ERR_NOT_EMPTY);
    std::vector<element> elements;
    if (const objix_error rc = admit_records(db, records, elements); rc != OBJIX_OK)
        return db.fail(site::modify_refused, rc);
    if (elements.empty())
        return OBJIX_OK;
    writing_scope writing(db);
    // enter() has to come before the look for readers: the flag must be up first, or a reader
    // starting in between could go unseen by both sides. If another writer holds the flag, the
    // scope leaves it alone when it ends.
    const bool is_only_writer = writing.enter();
    if (writing.sees_readers())
        return db.fail(site::modify_refused, OBJIX_ERR_MODIFY_DURING_FETCH);
    if (!is_only_writer)
        return db.fail(site::modify_refused, OBJIX_ERR_MODIFY_DURING_MODIFY);

    // Refused before anything changes, as a modify is.
    const std::vector<run> runs = cut_into_runs(db, elements);
    bool possible = false;
    // A failure of the check itself returns its own code, while a check that works and finds too
    // little space gives OS_ERR_DISK_FULL. Neither sets recovery_needed here, as nothing has been
    // changed yet.
    QV_TRY(can_allocate(db, containers_for(db.sizes, runs), possible));
    if (!possible)
        return db.fail(site::modify_refused, OS_ERR_DISK_FULL);
    return db.recovery_on_failure(site::modify_failed, within_memory([&] {
                                      return load_runs(db, runs, std::uint32_t(elements.size()));
                                  }));
}

objix_error clear(database& db) {
    QV_TRY(db.begin_change());
    db.state->ramkeys_changed = 1;
    QV_TRY(db.ramkeys.remove_all());
    db.state->record_count = 0;
    // The loop below hands over each container anew, those that were free already included, so the
    // old count must not carry on.
    db.state->free_containers = 0;
    pinned_container held;
    // Container numbers start at 1, as 0 stands for the end of a chain, so the last one is
    // container_count itself.
    for (std::uint32_t number = 1; number <= db.state->container_count; ++number) {
        QV_TRY(db.cache.create(number, held));
        QV_TRY(free_wiped_container(db, held));
    }
    return OBJIX_OK;
}

}  // namespace

objix_error load(objix_handle handle, std::span<const record> records) {
    return with_database(handle, [&](database& db) { return load_into(db, records); });
}

}  // namespace qv::objix

using namespace qv::objix;

objix_error OBJIX_copy(objix_handle source, objix_handle destination) {
    return with_database(source, [&](database& from) {
        return with_database(destination, [&](database& to) { return copy(from, to); });
    });
}

// Records go without being read one by one: the ram-keys are dropped and the containers freed by
// number.
objix_error OBJIX_clear(objix_handle handle) {
    return with_database(handle, [](database& db) {
        return change_whole(db, site::clear, [&] { return clear(db); });
    });
}
