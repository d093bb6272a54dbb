/*
 * Finds where a key stands in three bisections: over the directory entries and then over the
 * ram-keys of one segment, both in find_container, and over the slots of a container that the
 * caller holds pinned, in find_slot. Comparisons start with the short prefixes kept in memory, and
 * a container is read when its prefix leaves the order open. try_container can spare the first two
 * steps when a hint still fits. A failure inside a bisection cannot leave it at once, so it is
 * noted and returned afterwards.
 */
#include "objix/search.h"

#include "base/status.h"
#include "objix/bisect.h"

namespace qv::objix {
namespace {

constexpr std::uint32_t cache_line = 64;

}  // namespace

// An exact search sets the cut to UINT32_MAX, which no stored key reaches, so stored keys are
// compared whole.
search::search(database& db, byte_view key, bool generic)
    : db_(db), key_(key), generic_(generic), cut_(generic ? key.size() : UINT32_MAX),
      probe_(db.order.probe_for(key, {probe_room_, db.sizes.prefix_length})) {}

// Keys are unique, so none before a container that starts with the given key can match; in a
// generic search many can. A prefix that decides nothing sends us to the container itself, so a run
// of containers with one prefix is bisected like any other.
template <typename Record, typename Visit>
inline bool search::starts_early_enough(const Record& record, Visit visit) {
    const key_prefix prefix = db_.ramkeys.prefix_of(record);
    int order = db_.order(cut_to(prefix.bytes, cut_), probe_);
    if (order == 0) [[unlikely]] {
        // With prefixes of 4 bytes, ABCDEF and ABCDXY look equal and the container must be asked.
        // A generic search for AB cuts the stored key to 2 bytes, so there the prefix already
        // holds all that counts and the 0 stands.
        const bool is_cut = std::min(prefix.key_length, cut_) > db_.sizes.prefix_length ||
                            key_.size() > db_.sizes.prefix_length;
        if (is_cut)
            order = visit();
        // On equality an exact search may move right to this container, but a generic one must
        // stay left of it, as the container before may end with matches too.
        return generic_ ? order < 0 : order <= 0;
    }
    return order < 0;
}

int search::order_of_first_key(const cursor& place, std::uint32_t index) {
    pinned_container held;
    element first{};
    // After a first failure no more containers are read. The 0 returned then merely lets the
    // bisection run out, and find_container drops its result.
    if (failure_ == OBJIX_OK)
        failure_ = db_.visit(db_.ramkeys.at(place, index), held);
    if (failure_ == OBJIX_OK && !held.read(0, first))
        failure_ = db_.bad_element(held, 0);
    return failure_ == OBJIX_OK ? order_of(first.key) : 0;
}

// The first entry and the first ram-key are where all lower keys go, so they are not asked.
objix_error search::find_container(cursor& place) {
    const ramkey_index& ramkeys = db_.ramkeys;
    // Item i stands for entry i + 1, so the count is itself the entry wanted: if entries 1 and 2
    // of four start early enough, it is 2. If none does, it is 0, the first entry.
    const std::uint32_t entry = count_below(
        ramkeys.entries() - 1,
        [&](std::uint32_t i) {
            return starts_early_enough(ramkeys.entry(i + 1), [&] {
                if (failure_ == OBJIX_OK)
                    failure_ = ramkeys.seat(i + 1, place);
                return failure_ == OBJIX_OK ? order_of_first_key(place, 0) : 0;
            });
        },
        [&](std::uint32_t i) { return &ramkeys.entry(i + 1).key_length; });
    QV_TRY(failure_);
    // The probes left the cursor at whichever entry they read last, so it is seated again.
    QV_TRY(ramkeys.seat(entry, place));
    place.index = count_below(
        place.count - 1,
        [&](std::uint32_t i) {
            return starts_early_enough(ramkeys.at(place, i + 1),
                                       [&] { return order_of_first_key(place, i + 1); });
        },
        [&](std::uint32_t i) { return &ramkeys.at(place, i + 1).key_length; });
    return failure_;
}

bool search::try_container(const cursor& hint, cursor& place) const {
    const ramkey_index& ramkeys = db_.ramkeys;
    // The hint may be older than the present ram-keys, so both its numbers are checked before use.
    // A false is no error: the caller can still use find_container, though the cursor may have
    // moved.
    if (hint.entry >= ramkeys.entries() || ramkeys.seat(hint.entry, place) != OBJIX_OK ||
        hint.index >= place.count)
        return false;
    place.index = hint.index;
    // Both neighbours must differ from the key in their prefixes, this one below and the next
    // above. Equal prefixes would need a container read, which is left to find_container.
    if (order_of_prefix(ramkeys.at(place)) >= 0)
        return false;
    cursor next = place;
    return ramkeys.is_last(place) ||
           (ramkeys.advance(next) == OBJIX_OK && order_of_prefix(ramkeys.at(next)) > 0);
}

objix_error search::find_slot(const pinned_container& held, std::uint32_t& slot) const {
    const container page = held;
    const std::uint32_t count = page.count();
    for (std::uint32_t at = 0; at < count * sizeof(element_slot); at += cache_line)
        __builtin_prefetch(page.bytes() + sizeof(container_header) + at);

    // No slot has the number of the count, so that value means every slot asked was readable.
    std::uint32_t unreadable = count;
    const std::uint32_t last_byte = db_.sizes.container_size - 1;
    slot = count_below(
        count,
        [&](std::uint32_t i) {
            element stored;
            if (page.read(i, stored)) [[likely]]
                return order_of(stored.key) < 0;
            unreadable = i;
            return false;
        },
        [&](std::uint32_t i) {
            const std::uint32_t key_offset = page.offset(i) + sizeof(element_header);
            // The offset comes from the container and is unchecked here, so the address is held
            // inside the container.
            return page.bytes() + std::min(key_offset, last_byte);
        });
    return unreadable == count ? OBJIX_OK : db_.bad_element(held, unreadable);
}

}  // namespace qv::objix
