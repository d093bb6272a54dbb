/*
 * Keeps positions in a hash table with open addressing: locate starts at an id's home slot and
 * goes on, slot by slot, to the entry or a free slot. Calls that take a mark first run follow,
 * which empties the table if the index has changed. remember keeps at least half of the slots
 * free, on which the end of locate's loop depends.
 */
#include "objst/position_cache.h"

#include <new>
#include <utility>

#include "objid/id_format.h"

namespace qv::objst {
namespace {

constexpr std::size_t first_slots = 1024;
constexpr std::size_t most_slots = 2 * position_cache::most_entries;

}  // namespace

bool position_cache::fits(const dc_object_id& id) {
    return id.length > 0 && objid::has_possible_length(id);
}

// The bytes that the object index keys the id by.
position_cache::slot position_cache::key_of(const dc_object_id& id) {
    slot made{};
    const byte_view key = objid::significant_bytes(id);
    copy_bytes(made.key, key);
    made.length = std::uint8_t(key.size());
    return made;
}

std::size_t position_cache::home(const slot& wanted) const {
    std::uint64_t h = wanted.key[0] * 0x9e3779b97f4a7c15u;
    h ^= (wanted.key[1] + wanted.length) * 0xc2b2ae3d27d4eb4fu;
    h ^= h >> 29;
    // The mask needs a power of 2 of slots; callers rule out an empty table first.
    return std::size_t(h) & (slots_.size() - 1);
}

position_cache::slot* position_cache::locate(const slot& wanted) {
    for (std::size_t index = home(wanted);; index = next(index)) {
        slot& here = slots_[index];
        if (here.length == 0 || (here.length == wanted.length && here.key[0] == wanted.key[0] &&
                                 here.key[1] == wanted.key[1]))
            return &here;
    }
}

void position_cache::follow(const index_mark& now) {
    if (mark_ == now)
        return;
    clear();
    mark_ = now;
}

void position_cache::clear() {
    // Swapped with an empty vector, as slots_.clear() would keep the memory.
    std::vector<slot>().swap(slots_);
    entries_ = 0;
}

bool position_cache::find(const index_mark& now, const dc_object_id& id, position& at) {
    follow(now);
    if (entries_ == 0 || !fits(id))
        return false;
    const slot* found = locate(key_of(id));
    if (found->length == 0)
        return false;
    at = found->at;
    return true;
}

// A cache that cannot grow goes on as it is: it only spares searches.
bool position_cache::grow() {
    if (slots_.size() == most_slots)
        return false;
    std::vector<slot> old;
    try {
        // Built aside, so that a failed allocation leaves the table as it was. Entries are then
        // placed anew, because home depends on the number of slots.
        old.resize(slots_.empty() ? first_slots : 2 * slots_.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    old.swap(slots_);
    for (const slot& moved : old) {
        if (moved.length != 0)
            *locate(moved) = moved;
    }
    return true;
}

void position_cache::remember(const index_mark& now, const dc_object_id& id, position at) {
    follow(now);
    if (!fits(id))
        return;
    slot made = key_of(id);
    made.at = at;
    // With 512 entries in 1024 slots, 2 * 513 is more than 1024, so the table doubles first. When
    // it cannot, an id already known still gets its new position, as the old one would be wrong
    // under the present mark.
    if (2 * (entries_ + 1) > slots_.size() && !grow()) {
        if (!slots_.empty()) {
            if (slot* known = locate(made); known->length != 0)
                known->at = at;
        }
        return;
    }
    slot* place = locate(made);
    entries_ += place->length == 0;
    *place = made;
}

// Closes the gap behind the entry so that every entry stays reachable from its home.
void position_cache::forget(const index_mark& now, const dc_object_id& id) {
    follow(now);
    if (entries_ == 0 || !fits(id))
        return;
    slot* gone = locate(key_of(id));
    if (gone->length == 0)
        return;
    std::size_t gap = std::size_t(gone - slots_.data());
    for (std::size_t index = next(gap); slots_[index].length != 0; index = next(index)) {
        const std::size_t wanted = home(slots_[index]);
        // An entry stays if its home lies behind the gap and no further than the entry itself. Gap
        // 5, index 7: home 5 moves, home 6 stays. Wrapped in 1024 slots, gap 1023, index 1: home
        // 1023 moves, home 0 stays.
        const bool passes_gap =
            gap <= index ? wanted <= gap || wanted > index : wanted <= gap && wanted > index;
        if (passes_gap) {
            slots_[gap] = slots_[index];
            gap = index;
        }
    }
    slots_[gap].length = 0;
    --entries_;
}

void position_cache::advance(const index_mark& before, const index_mark& after) {
    // A cache that was not at before is emptied here, so nothing outdated gets the new mark.
    follow(before);
    mark_ = after;
}

}  // namespace qv::objst
