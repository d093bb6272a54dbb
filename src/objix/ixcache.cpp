/*
 * Keeps containers in slots shared by the users of a database and writes changed ones back when
 * their slot is needed or on a flush. Reads and creations pin a slot and fill the caller's
 * pinned_container; a write merely marks the slot changed. While each container has its own slot
 * the number gives the slot directly, otherwise an index finds it or picks one to replace. Where
 * readers run side by side, a guard semaphore protects the tables and a second one wakes those
 * waiting for a free slot.
 */
#include "objix/ixcache.h"

#include <algorithm>

#include <quillmarsh/commo.h>

#include "base/scope_exit.h"
#include "base/status.h"
#include "base/text.h"
#include "objix/locks.h"

namespace qv::objix {
namespace {

constexpr std::int32_t guard_seconds = 100;
constexpr std::int32_t release_seconds = 300;
constexpr std::int32_t sleep_seconds = 2;
constexpr int most_sleeps = 51;
constexpr std::uint32_t most_sleep_messages = 10;

}  // namespace

objix_error container_cache::set_up() {
    QV_TRY(slots_.set_up());
    // Nothing is known yet about zeros in the file, so each slot starts out as needing a full
    // write.
    ends_in_file_.assign(size(), db_.sizes.container_size);
    if (db_.is_private)
        return OBJIX_OK;
    QV_TRY(guard_.open(db_.name, "cac"));
    return released_.open(db_.name, "cwa");
}

objix_error container_cache::read(std::uint32_t number, pinned_container& held,
                                  std::uint32_t expected_end) {
    db_.state->reads_asked.count();
    return cache_read_or_write({mode::read, number, expected_end}, held);
}

objix_error container_cache::create(std::uint32_t number, pinned_container& held) {
    return cache_read_or_write({mode::create, number}, held);
}

objix_error container_cache::write(pinned_container& held, container_type type) {
    db_.state->writes_asked.count();
    held.head().type = std::uint32_t(type);
    return cache_read_or_write({mode::write, held.number_}, held);
}

objix_error container_cache::cache_read_or_write(const request& wanted, pinned_container& held) {
    const std::uint32_t number = wanted.number;
    if (wanted.how == mode::write) {
        // One pin is the writer's own. More mean that someone else still looks at the content.
        if (held.head().pins > 1)
            return db_.fail(site::write_pinned, OBJIX_ERR_PINNED, number);
        slots_.touch(held.slot_, slot_changed);
        return OBJIX_OK;
    }

    // Gives up the old pin first, so a caller that moves from container to container does not
    // occupy two slots. Whatever it read from the old one must be copied before.
    held.release();
    if (number == 0 || number > db_.state->container_count)
        return db_.fail(site::container_number, OBJIX_ERR_RECOVERY_NEEDED, number);
    std::uint32_t slot = no_slot;
    QV_TRY(needs_guard() ? pin_among_readers(wanted, slot) : pin(wanted, slot));
    if (slot == no_slot)
        return db_.fail(site::no_slot_for_writer, OBJIX_ERR_CACHE_W_FREE, number);

    static_cast<container&>(held) = {slots_.content(slot), db_.sizes};
    held.cache_ = this;
    held.slot_ = slot;
    held.number_ = number;
    if (wanted.how == mode::create)
        held.wipe();
    return OBJIX_OK;
}

// Leaves no_slot when all are pinned.
objix_error container_cache::pin(const request& wanted, std::uint32_t& slot) {
    // Containers count from 1 and slots from 0, so container 5 sits in slot 4 when the cache is
    // direct.
    slot = wanted.number - 1;
    bool is_replaced = false;
    if (!slots_.is_direct())
        QV_TRY(find_in_index(wanted.number, slot, is_replaced));
    if (slot == no_slot)
        return OBJIX_OK;

    const auto status = slot_status(slots_[slot].status.value());
    if (status == slot_free || is_replaced)
        return load(wanted, slot, is_replaced);
    slots_.pins(slot) += 1;
    slots_.touch(slot, wanted.how == mode::create ? slot_changed : status);
    return OBJIX_OK;
}

// Only a wait in vain counts as a sleep: a reader that others beat to a slot is not stuck.
objix_error container_cache::pin_among_readers(const request& wanted, std::uint32_t& slot) {
    for (int sleeps = 0;;) {
        {
            QV_TRY(take_guard(guard_seconds));
            const scope_exit leave([&] { guard_.clear(); });
            QV_TRY(pin(wanted, slot));
            if (slot != no_slot)
                return OBJIX_OK;
            if (sleeps == most_sleeps)
                return db_.fail(site::no_slot_for_reader, OBJIX_ERR_CACHE_R_FREE, wanted.number);
            note_shortage();
            // Set while the guard is still held. An unpin() needs the guard too, so its clear
            // comes after this set and ends the wait even if it happens before the wait begins.
            released_.set();
        }
        if (released_.wait(sleep_seconds) != OS_OK)
            ++sleeps;
    }
}

void container_cache::note_shortage() {
    // The counter is in the shared state, so the limit of ten messages holds for all processes
    // together.
    if (db_.state->sleep_messages >= most_sleep_messages)
        return;
    ++db_.state->sleep_messages;
    const std::string text = "objix:cache sleep " + std::string(field_text(db_.state->data_path));
    log_entry(nullptr, LOG_CLASS_WARNING, text.c_str(), nullptr);
}

// The container's slot, or else a free one for it, or one whose container is to be replaced by it
// and is on the disk.
objix_error container_cache::find_in_index(std::uint32_t number, std::uint32_t& slot,
                                           bool& is_replaced) {
    if (!slots_.is_indexed()) {
        QV_TRY(create_temporary_file());
        QV_TRY(slots_.build_index());
    }
    QV_TRY(slots_.find(number, slot));
    if (slot != no_slot)
        return OBJIX_OK;

    QV_TRY(slots_.choose(slot));
    if (slot == no_slot || slots_[slot].status == slot_free)
        return OBJIX_OK;
    // The old content must reach the disk before load() reads over it. If that write fails, the
    // slot still holds its old container.
    if (slots_[slot].status == slot_changed)
        QV_TRY(write_back(slot));
    is_replaced = true;
    return OBJIX_OK;
}

// A replaced container leaves its slot free when the new one cannot be read. Until the slot is
// whole again, the lock's record names it, in case this process ends meanwhile.
objix_error container_cache::load(const request& wanted, std::uint32_t slot, bool is_replaced) {
    shared_word* const loading = lock_.loading_slot();
    // Stored as slot + 1, so that 0 can mean that nothing is being loaded.
    if (loading)
        loading->store(slot + 1);
    const scope_exit filled([&] {
        if (loading)
            loading->store(0);
    });
    if (wanted.how == mode::read) {
        const objix_error rc =
            file_.read_container(wanted.number, slots_.content(slot), wanted.expected_end);
        if (rc != OBJIX_OK) {
            // The failed read may have overwritten the old content, so the slot must not go on
            // under the old number. A slot that was free simply stays free.
            if (is_replaced)
                slots_.vacate(slot);
            return rc;
        }
    }
    container_header& head = container(slots_.content(slot), db_.sizes).head();
    // The pin count that came from the file means nothing; the one pin is the caller's.
    head.pins = 1;
    head.own_buffer = 0;
    // The shorter end is kept just for a private database whose container ends where the caller
    // expected. Otherwise the whole container counts as possibly non-zero.
    const bool end_is_known =
        db_.is_private && wanted.how == mode::read && head.used_end == wanted.expected_end;
    ends_in_file_[slot] = end_is_known ? wanted.expected_end : db_.sizes.container_size;
    const slot_status status = wanted.how == mode::read ? slot_unchanged : slot_changed;
    return is_replaced ? slots_.reassign(slot, wanted.number, status)
                       : slots_.occupy(slot, wanted.number, status);
}

// Zeros that the file has already are not written again.
objix_error container_cache::write_back(std::uint32_t slot) {
    const container content(slots_.content(slot), db_.sizes);
    std::uint32_t& end = ends_in_file_[slot];
    // Takes the larger of the two ends so that old bytes are overwritten with zeros. If the file
    // has content up to 900 and the container now ends at 700, 900 bytes are written; if it has
    // grown to 1200, 1200 are. The clamp keeps a damaged used end within the container.
    end = std::clamp(std::max(end, content.used_end()), db_.sizes.area_start,
                     db_.sizes.container_size);
    return file_.write_container(slots_[slot].container, content.bytes(), end);
}

void container_cache::unpin(std::uint32_t slot) {
    const bool guarded = needs_guard();
    if (guarded && take_guard(release_seconds) != OBJIX_OK)
        return;
    // Taking one from a count of zero would wrap round and pin the slot for good, so that case is
    // logged instead.
    if (slots_.pins(slot) != 0) {
        slots_.pins(slot) -= 1;
    } else {
        db_.fail(site::release_unpinned, OBJIX_OK, slots_[slot].container);
        log_write(nullptr, 0);
    }
    if (guarded) {
        // Wakes the waiting readers before the guard goes; they queue for it and try their pin
        // again.
        released_.clear();
        guard_.clear();
    }
}

objix_error container_cache::clean(std::uint32_t slot, bool& written) {
    written = slots_[slot].status == slot_changed;
    if (written) {
        QV_TRY(write_back(slot));
        // The mark changes only after the write succeeded, so a failed one is tried again by the
        // next flush.
        slots_.touch(slot, slot_unchanged);
    }
    return OBJIX_OK;
}

objix_error container_cache::flush_all() {
    if (!db_.is_private)
        QV_TRY(take_guard(guard_seconds));
    // Set up after the guard is taken, so a failed request does not clear a guard that another
    // holds.
    const scope_exit leave([&] {
        if (!db_.is_private)
            guard_.clear();
    });
    bool written = false;
    for (std::uint32_t slot = 0; slot < size(); ++slot)
        QV_TRY(clean(slot, written));
    return OBJIX_OK;
}

// A reader that ended while it held the guard may have left the tables half changed; the others
// read only slots that they pinned.
objix_error container_cache::take_guard(std::int32_t seconds) {
    bool taken_over = false;
    QV_TRY(db_.traced(site::cache_guard, guard_.request(seconds, taken_over)));
    if (taken_over) {
        mend_tables();
        lock_.note_pins_left();
    }
    return OBJIX_OK;
}

void container_cache::mend_tables() {
    shared_word* const loading = lock_.loading_slot();
    // The exchange reads the mark and removes it in one step. A mark of 5 frees slot 4, whose
    // content may be half loaded; a mark beyond the cache is ignored.
    if (const std::uint32_t marked = loading ? loading->exchange(0) : 0;
        marked != 0 && marked <= size())
        slots_[marked - 1] = {slot_free, 0, no_slot, no_slot};
    db_.state->index_entries = 0;
}

// Must run when nobody holds a container: a later unpin() of one would find a count of zero.
void container_cache::forget_pins() {
    for (std::uint32_t slot = 0; slot < size(); ++slot)
        slots_.pins(slot) = 0;
}

objix_error container_cache::create_temporary_file() {
    if (!db_.is_temporary || db_.state->temporary_file_created)
        return OBJIX_OK;
    QV_TRY(db_.traced(site::create_temporary_file, file_.create()));
    // Every slot in use is written, whatever its status, because the new file contains none of
    // them yet.
    for (std::uint32_t slot = 0; slot < size(); ++slot)
        if (slots_[slot].status != slot_free)
            QV_TRY(write_back(slot));
    // Set last, so that after a failed write the next call starts over.
    db_.state->temporary_file_created = 1;
    return OBJIX_OK;
}

}  // namespace qv::objix
