/*
 * Keeps track of which container lies in which cache slot. Memory block 0 holds an index sorted by
 * container, the later blocks hold the slots, and the slots are linked into a free list and two
 * lists by age, changed and unchanged. A caller looks with find, and if the container is absent
 * gets a slot from choose and fills it through occupy or reassign; touch then keeps the age order.
 * The list heads and the index count lie in the shared state, so openers see the same lists.
 */
#include "objix/slot_table.h"

#include <algorithm>

#include <quillmarsh/commo.h>

#include "base/status.h"
#include "base/text.h"
#include "objix/bisect.h"

namespace qv::objix {
namespace {

std::uint32_t slot_size(std::uint32_t container_size) {
    return sizeof(cache_slot) + container_size + slot_padding;
}

// A container of 8192 bytes makes a slot of 8211, and 7 of those fit into 65535 bytes.
std::uint32_t slots_per_segment(std::uint32_t container_size) {
    return max_segment_size / slot_size(container_size);
}

}  // namespace

std::uint32_t slot_table::most_slots(std::uint32_t container_size) {
    // The limit of no_slot keeps that value from ever being the number of a real slot.
    return std::min(max_slot_segments * slots_per_segment(container_size), no_slot);
}

objix_error slot_table::set_up() {
    const std::uint32_t count = db_.state->cache_size;
    const std::uint32_t stride = slot_size(db_.sizes.container_size);
    const std::uint32_t per_segment = slots_per_segment(db_.sizes.container_size);
    if (count == 0 || count > most_slots(db_.sizes.container_size))
        return OBJIX_ERR_GET_CACHE;

    QV_TRY(add_block(0, count * sizeof(index_entry)));
    index_ = reinterpret_cast<index_entry*>(blocks_.back().data());
    slots_.reserve(count);
    while (size() < count) {
        // The last block may be shorter: 10 slots at 7 to a block make blocks of 7 and 3. Each
        // opener must come to the same split, or its slot numbers would lead to other memory.
        const std::uint32_t here = std::min(per_segment, count - size());
        QV_TRY(add_block(blocks_.size(), here * stride));
        for (std::uint32_t i = 0; i < here; ++i)
            slots_.push_back(reinterpret_cast<cache_slot*>(blocks_.back().data() + i * stride));
    }
    // A later opener must not do this, as it would empty slots that others are using. The slots
    // are not on the free list yet; build_index puts them there.
    if (db_.is_first_opener) {
        for (cache_slot* slot : slots_)
            *slot = {slot_free, 0, no_slot, no_slot};
        db_.state->free_slots = no_slot;
        db_.state->changed = db_.state->unchanged = {no_slot, no_slot};
    }
    return OBJIX_OK;
}

objix_error slot_table::add_block(std::uint32_t number, std::size_t bytes) {
    const std::string name = format("%s.h%x", db_.name.c_str(), number);
    memory_block& block = blocks_.emplace_back();
    if (!db_.is_first_opener)
        return block.attach(name, bytes) ? OBJIX_OK : OBJIX_ERR_GET_CACHE;
    if (block.create(db_.is_private, name, bytes))
        return OBJIX_OK;
    return db_.is_private ? OBJIX_ERR_CREATE_PRIVATE_CACHE : OBJIX_ERR_CREATE_CACHE;
}

// Builds the lists and the index from the status and container in each slot. The index count must
// be 0 before, since add_to_index refuses a container that is already there.
objix_error slot_table::build_index() {
    shared_state& state = *db_.state;
    state.free_slots = no_slot;
    state.changed = state.unchanged = {no_slot, no_slot};
    // Going backwards leaves slot 0 at the head of the free list.
    for (std::uint32_t slot = size(); slot-- > 0;)
        if ((*this)[slot].status == slot_free)
            (*this)[slot].next = std::exchange(state.free_slots, slot);
    for (std::uint32_t slot = 0; slot < size(); ++slot) {
        if ((*this)[slot].status != slot_free) {
            QV_TRY(add_to_index(slot));
            append(slot);
        }
    }
    return OBJIX_OK;
}

objix_error slot_table::find(std::uint32_t container, std::uint32_t& slot) const {
    slot = no_slot;
    const std::uint32_t place = place_in_index(container);
    // An absent container is no error: the result is OBJIX_OK with no_slot.
    if (place == index().size() || index_[place].container != container)
        return OBJIX_OK;
    slot = index_[place].slot;
    // The slot number comes from the index, so it is checked before the slot is read.
    const std::uint32_t held = slot < size() ? (*this)[slot].container.value() : 0;
    if (held == container)
        return OBJIX_OK;
    return db_.fail(site::slot_holds_other, OBJIX_ERR_CACHE_TABLES, {"wanted", container},
                    {"found", held}, {"slot", slot});
}

// Prefers a free slot, then the oldest unpinned one that is unchanged, then a changed one. If all
// are pinned it gives OBJIX_OK with no_slot. Nothing is taken yet, so the lists must not change
// before the slot is used.
objix_error slot_table::choose(std::uint32_t& slot) const {
    slot = db_.state->free_slots;
    if (slot != no_slot) {
        if (slot >= size() || (*this)[slot].status != slot_free)
            return db_.fail(site::slot_list, OBJIX_ERR_CACHE_TABLES, slot);
        return OBJIX_OK;
    }
    QV_TRY(first_unpinned(slot_unchanged, slot));
    return slot != no_slot ? OBJIX_OK : first_unpinned(slot_changed, slot);
}

objix_error slot_table::first_unpinned(slot_status status, std::uint32_t& slot) const {
    std::uint32_t passed = 0;
    for (slot = list_of(status).head; slot != no_slot; slot = (*this)[slot].next) {
        // The range check has to come first, before the slot is read. A list cannot have more
        // members than there are slots, so with 8 slots a ninth step means it runs in a circle.
        if (slot >= size() || (*this)[slot].status != status || ++passed > size())
            return db_.fail(site::slot_list, OBJIX_ERR_CACHE_TABLES, slot);
        if (pins(slot) == 0)
            break;
    }
    return OBJIX_OK;
}

void slot_table::vacate(std::uint32_t slot) {
    // Both calls read the slot's status, links and container, so they come before these are
    // overwritten.
    unlink(slot);
    remove_from_index(slot);
    (*this)[slot] = {slot_free, 0, std::exchange(db_.state->free_slots, slot), no_slot};
}

// Unless the table is direct, the slot must be the head of the free list, as choose or vacate
// leaves it; any slots ahead of it would be lost from the list.
objix_error slot_table::occupy(std::uint32_t slot, std::uint32_t container, slot_status status) {
    cache_slot& taken = (*this)[slot];
    taken.container = container;
    if (is_direct()) {
        taken.status = status;
        return OBJIX_OK;
    }
    QV_TRY(add_to_index(slot));
    // The link is read before append, which overwrites it, and the status is set before append,
    // which picks the list by it.
    db_.state->free_slots = taken.next;
    taken.status = status;
    append(slot);
    return OBJIX_OK;
}

// The index entry moves to its new place past those between, not out to the end and back. The
// caller has found that no slot holds the container.
objix_error slot_table::reassign(std::uint32_t slot, std::uint32_t container, slot_status status) {
    cache_slot& taken = (*this)[slot];
    const std::uint32_t from = place_in_index(taken.container);
    // Without an index entry to move, the slot goes through the free list instead: vacate puts it
    // at the head, where occupy expects it.
    if (from == index().size() || index_[from].container != taken.container) {
        vacate(slot);
        return occupy(slot, container, status);
    }
    unlink(slot);
    const std::uint32_t to = place_in_index(container);
    // In 3, 5, 8, 9, turning 3 into 7 moves 5 down and gives 5, 7, 8, 9. The new place is one less
    // than found, because the old entry was counted among the lower ones. Turning 9 into 4 moves 5
    // and 8 up and gives 3, 4, 5, 8.
    if (from < to) {
        std::copy(index_ + from + 1, index_ + to, index_ + from);
        index_[to - 1] = {container, slot};
    } else {
        std::copy_backward(index_ + to, index_ + from, index_ + from + 1);
        index_[to] = {container, slot};
    }
    taken.container = container;
    taken.status = status;
    append(slot);
    return OBJIX_OK;
}

// A slot that is already the most recently used of its status stays where it is.
void slot_table::touch(std::uint32_t slot, slot_status status) {
    cache_slot& touched = (*this)[slot];
    if (!is_indexed() || (touched.status == status && list_of(status).tail == slot)) {
        touched.status = status;
        return;
    }
    // The old status tells which list the slot is in, so it leaves that list before the status
    // changes.
    unlink(slot);
    touched.status = status;
    append(slot);
}

std::span<index_entry> slot_table::index() const {
    // The count is shared memory, so it is limited to the slots there are, and no search runs past
    // the block.
    return {index_, std::min(db_.state->index_entries, size())};
}

// The first place whose container is not lower, which is also where a new entry belongs. It equals
// the count when all are lower, so callers test for that before reading the entry.
std::uint32_t slot_table::place_in_index(std::uint32_t container) const {
    return count_below(
        index().size(), [&](std::uint32_t i) { return index_[i].container < container; },
        [&](std::uint32_t i) { return index_ + i; });
}

objix_error slot_table::add_to_index(std::uint32_t slot) {
    const std::uint32_t container = (*this)[slot].container;
    const std::uint32_t count = index().size();
    const std::uint32_t place = place_in_index(container);
    // A full index is refused before the shift below could write past its end.
    if (count == size() || (place < count && index_[place].container == container)) {
        db_.fail(site::already_cached, OBJIX_ERR_ALREADY_CACHED, container);
        log_write(nullptr, 0);
        return OBJIX_ERR_ALREADY_CACHED;
    }
    // The ranges overlap and move up, so the copy has to start from the end.
    std::copy_backward(index_ + place, index_ + count, index_ + count + 1);
    index_[place] = {container, slot};
    db_.state->index_entries = count + 1;
    return OBJIX_OK;
}

void slot_table::remove_from_index(std::uint32_t slot) {
    const std::uint32_t container = (*this)[slot].container;
    const std::uint32_t count = index().size();
    const std::uint32_t place = place_in_index(container);
    // A missing entry is traced and no more; vacate still frees the slot.
    if (place == count || index_[place].container != container) {
        log_trace(LOG_TRACE_ACTIVITY,
                  "_objix_cache_index_del : IXCONST_IXCACHE_NOT_INDEX_T in src/objix/ixcache.cpp");
        return;
    }
    std::copy(index_ + place + 1, index_ + count, index_ + place);
    db_.state->index_entries = count - 1;
}

// Any status but slot_changed gives the unchanged list, slot_free too, so a free slot must not be
// passed to unlink: it would spoil that list.
slot_list& slot_table::list_of(std::uint32_t status) const {
    return status == slot_changed ? db_.state->changed : db_.state->unchanged;
}

void slot_table::append(std::uint32_t slot) {
    cache_slot& added = (*this)[slot];
    slot_list& list = list_of(added.status);
    added.next = no_slot;
    added.previous = list.tail;
    // no_slot is never below the size, so this one test covers an empty list as well as a number
    // out of range.
    if (list.tail < size())
        (*this)[list.tail].next = slot;
    else
        list.head = slot;
    list.tail = slot;
}

// The slot's own links stay as they were, so the caller must follow with append or overwrite the
// slot. Where there is no neighbour on a side, the head or tail of the list takes its place.
void slot_table::unlink(std::uint32_t slot) {
    const cache_slot removed = (*this)[slot];
    slot_list& list = list_of(removed.status);
    if (removed.previous < size())
        (*this)[removed.previous].next = removed.next;
    else
        list.head = removed.next;
    if (removed.next < size())
        (*this)[removed.next].previous = removed.previous;
    else
        list.tail = removed.previous;
}

}  // namespace qv::objix
