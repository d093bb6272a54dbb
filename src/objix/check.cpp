// The consistency check. It goes on after a finding, wherever that is safe, and answers the last.
#include <optional>

#include <quillmarsh/objix.h>

#include "objix/handles.h"

namespace qv::objix {
namespace {

bool is_within(std::uint32_t length, std::int32_t least, std::int32_t most) {
    return length >= std::uint32_t(least) && length <= std::uint32_t(most);
}

// Walks the directory entries, the ram keys of each, the data container each ram key leads to with
// its elements and chain, and last the free list. The previous ram key and key are carried over
// from one container and segment to the next, so order is tested across their borders too. A
// checker therefore serves for one run.
class checker {
public:
    explicit checker(database& db) : db_(db), ramkeys_(db.ramkeys) {}

    objix_error run() {
        // Entries must be taken in ascending order, since each ram key and key is compared with
        // the one before.
        for (std::uint32_t entry = 0; entry < ramkeys_.entries(); ++entry)
            check_entry(entry);
        check_free_list();
        return finding_;
    }

private:
    // Notes a finding, about that entry or container, unless the condition holds.
    bool expect(bool holds, objix_error code, site place, std::uint32_t number) {
        // Overwrites an earlier finding; this is how the last one becomes the answer.
        if (!holds)
            finding_ = db_.fail(place, code, number);
        return holds;
    }
    // Names the container in held_, so it is for use after a successful read.
    bool expect(bool holds, objix_error code, site place = site::check_container) {
        return expect(holds, code, place, held_.number());
    }
    // For codes that a called function has already answered; they are kept as they are, without a
    // further db_.fail.
    bool succeeds(objix_error code) {
        if (code != OBJIX_OK)
            finding_ = code;
        return code == OBJIX_OK;
    }

    // Ram keys hold only this much of a key, so full keys are cut before being compared with them.
    byte_view prefix_of(byte_view key) const { return cut_to(key, db_.sizes.prefix_length); }

    void check_entry(std::uint32_t index);
    void check_ramkey(const ramkey& leading_to);
    bool check_head(container_type type, element& first);
    void check_data_container(const ramkey& leading_to);
    void check_element(std::uint32_t slot, const ramkey& leading_to);
    void check_element_area();
    void check_chain(std::uint32_t left);
    void check_free_list();

    database& db_;
    const ramkey_index& ramkeys_;
    // The container being looked at. Each read replaces it, also while following a chain or the
    // free list.
    pinned_container held_;
    const ramkey* previous_ramkey_ = nullptr;
    // A copy, because held_ moves on to other containers; empty until the first element has been
    // read.
    std::optional<byte_vector> previous_key_;
    objix_error finding_ = OBJIX_OK;
};

void checker::check_entry(std::uint32_t index) {
    const directory_entry& entry = ramkeys_.entry(index);
    const key_prefix prefix = ramkeys_.prefix_of(entry);
    const auto expect_of_entry = [&](bool holds, objix_error code = OBJIX_ERR_RECOVERY_NEEDED) {
        return expect(holds, code, site::check_entry, index);
    };
    expect_of_entry(entry.count <= entry.capacity, OBJIX_ERR_SEGMENT_OVERFULL);
    // Equal prefixes are allowed, since different keys may begin alike.
    if (index > 0)
        expect_of_entry(
            db_.order(prefix.bytes, ramkeys_.prefix_of(ramkeys_.entry(index - 1)).bytes) >= 0);

    cursor place;
    // Only a count beyond what a segment can hold, or a segment that cannot be seated, stops the
    // walk over this entry. A count above the entry's own capacity is noted above, and the walk
    // goes on.
    if (!expect_of_entry(entry.count <= db_.sizes.segment_capacity, OBJIX_ERR_SEGMENT_OVERFULL) ||
        !succeeds(ramkeys_.seat(index, place)))
        return;
    // The entry repeats the key length and prefix of its segment's first ram key, so the two must
    // agree.
    const key_prefix first = ramkeys_.prefix_of(ramkeys_.at(place));
    expect_of_entry(first.key_length == prefix.key_length &&
                    std::ranges::equal(first.bytes, prefix.bytes));
    for (; place.index < place.count; ++place.index)
        check_ramkey(ramkeys_.at(place));
}

void checker::check_ramkey(const ramkey& leading_to) {
    if (previous_ramkey_) {
        const byte_view prefix = ramkeys_.prefix_of(leading_to).bytes;
        const int order = db_.order(prefix, ramkeys_.prefix_of(*previous_ramkey_).bytes);
        // If the last key read already has this prefix, the container before must have begun with
        // it too. With prefixes of two bytes, a container led to by "AB" may end with "ABz" before
        // one led to by "AC"; if it ended with "ACa", that would be a finding.
        const bool goes_on = previous_key_ && db_.order(prefix, prefix_of(*previous_key_)) == 0;
        expect(goes_on ? order == 0 : order >= 0, OBJIX_ERR_RECOVERY_NEEDED, site::check_ramkey,
               leading_to.container);
    }
    // Set before the read, so a container that cannot be read does not break the order test for
    // the next.
    previous_ramkey_ = &leading_to;
    if (succeeds(db_.cache.read(leading_to.container, held_)))
        check_data_container(leading_to);
}

// False when the elements cannot be looked at.
bool checker::check_head(container_type type, element& first) {
    expect(held_.type() == type, OBJIX_ERR_CONTAINER_TYPE);
    const std::uint32_t end = held_.used_end();
    // The used area must have room for at least one element header and must end inside the
    // container, or later reads would have no valid bounds.
    if (!expect(end >= db_.sizes.area_start + sizeof(element_header) &&
                    end <= db_.sizes.container_size,
                OBJIX_ERR_USED_END))
        return false;
    // An unreadable first element is noted but does not stop the caller, since the used end is
    // known to be in range.
    if (!expect(held_.read_at(db_.sizes.area_start, first), OBJIX_ERR_STORED_KEY_LENGTH))
        return true;

    // Without a chain the data must end inside the container: in one of 4096 bytes, data starting
    // at 4000 with length 200 would reach 4200, a finding.
    const std::size_t data_start = first.data.data() - held_.bytes();
    if (held_.holds_long_record())
        expect(!first.is_whole(), OBJIX_ERR_NEEDLESS_CHAIN);
    else
        expect(data_start + first.data_length <= db_.sizes.container_size, OBJIX_ERR_CHAIN_ENDS);
    return true;
}

void checker::check_data_container(const ramkey& leading_to) {
    element first{};
    const bool is_readable = check_head(container_type::data, first);
    // The ram key keeps its own record of the used end, which must match the container's.
    expect(held_.used_end() == leading_to.used_end, OBJIX_ERR_RECOVERY_NEEDED);
    if (!is_readable || !expect(held_.is_sound(), OBJIX_ERR_ELEMENT_COUNT))
        return;
    for (std::uint32_t slot = 0; slot < held_.count(); ++slot)
        check_element(slot, leading_to);
    check_element_area();
    // Must come last, as following the chain replaces held_. A record of 10000 bytes with 3000 of
    // them here leaves 7000 to find.
    if (!first.is_whole())
        check_chain(first.data_length - first.data.size());
}

void checker::check_element(std::uint32_t slot, const ramkey& leading_to) {
    constexpr site place = site::check_element;
    const objix_parameters& limits = db_.sizes.parameters;
    const std::uint32_t offset = held_.offset(slot);
    element stored;
    // The offset is tested before the read, so a wrong directory slot cannot lead outside the used
    // area.
    if (!expect(offset >= db_.sizes.area_start && offset < held_.used_end(),
                OBJIX_ERR_ELEMENT_DIRECTORY, place) ||
        !expect(held_.read(slot, stored), OBJIX_ERR_STORED_KEY_LENGTH, place))
        return;
    // Only the element at the start of the area may continue in other containers.
    expect(stored.is_whole() || offset == db_.sizes.area_start, OBJIX_ERR_ELEMENTS_END, place);
    expect(is_within(stored.key.size(), limits.minlen_of_keys, limits.maxlen_of_keys),
           OBJIX_ERR_STORED_KEY_LENGTH, place);
    expect(is_within(stored.data_length, limits.minlen_of_data, limits.maxlen_of_data),
           OBJIX_ERR_STORED_DATA_LENGTH, place);
    if (slot == 0)
        expect(stored.key.size() == leading_to.key_length &&
                   std::ranges::equal(prefix_of(stored.key), ramkeys_.prefix_of(leading_to).bytes),
               OBJIX_ERR_RECOVERY_NEEDED, place);
    // Strictly ascending, so a duplicate key is a finding, also when its twin ended the container
    // before.
    if (previous_key_)
        expect(db_.order(stored.key, *previous_key_) > 0, OBJIX_ERR_RECOVERY_NEEDED, place);
    else
        previous_key_.emplace();
    previous_key_->assign(stored.key.begin(), stored.key.end());
}

void checker::check_element_area() {
    const std::uint32_t end = held_.used_end();
    // Wider than the used end, so that adding a huge stored length takes the position past the end
    // instead of wrapping round into the area.
    std::uint64_t at = db_.sizes.area_start;
    std::uint32_t count = 0;
    for (element next; at < end && held_.read_at(at, next); ++count) {
        // A long record fills this container only with the piece that lies here; its data_length
        // is that of the whole.
        const bool runs_on = count == 0 && held_.holds_long_record();
        at += sizeof(element_header) + next.key.size() +
              (runs_on ? next.data.size() : next.data_length);
    }
    // Counted from the bytes alone, without the slots, so it tests the stored count independently.
    expect(count == held_.count(), OBJIX_ERR_ELEMENT_COUNT);

    // The end of a record whose chain is missing has been reported as that.
    expect(at == end || (count == 1 && at > db_.sizes.container_size), OBJIX_ERR_ELEMENTS_END);
    // At most checked_zeros bytes are looked at, fewer where the container ends sooner.
    const byte_view after =
        cut_to({held_.bytes() + end, db_.sizes.container_size - end}, checked_zeros);
    expect(std::ranges::all_of(after, [](std::uint8_t byte) { return byte == 0; }),
           OBJIX_ERR_END_NOT_ZERO);
}

// `left` bytes of the record are still to come; fewer at each step, so the walk ends.
void checker::check_chain(std::uint32_t left) {
    while (left != 0 && held_.holds_long_record()) {
        // Each piece states what is left including itself: with 7000 left, a piece that says 7000
        // and holds 4000 must be followed by one that says 3000. An empty piece would make no
        // progress and ends the walk.
        element piece{};
        if (!succeeds(db_.cache.read(held_.head().next, held_)) ||
            !check_head(container_type::continuation, piece) ||
            !expect(piece.data_length == left && !piece.data.empty(),
                    OBJIX_ERR_CONTAINER_CORRUPT) ||
            !expect(left <= OBJIX_MAX_LENGTH, OBJIX_ERR_STORED_DATA_LENGTH))
            return;
        // Each piece repeats the record's key, which check_element stored last.
        expect(previous_key_ && db_.order(piece.key, *previous_key_) == 0, OBJIX_ERR_CHAIN_KEY);
        left -= piece.data.size();
        expect(left == 0 || held_.holds_long_record(), OBJIX_ERR_CHAIN_ENDS);
    }
}

void checker::check_free_list() {
    constexpr site place = site::check_free_list;
    std::uint32_t passed = 0;
    for (std::uint32_t next = db_.state->free_containers; next != 0; next = held_.head().next) {
        // More steps than there are containers means that the list runs in a ring, so the walk
        // stops there.
        if (!succeeds(db_.cache.read(next, held_)) ||
            !expect(++passed <= db_.state->container_count, OBJIX_ERR_CONTAINER_CORRUPT, place))
            return;
        // A container of another type is noted, and the walk still follows its next number.
        expect(held_.type() == container_type::free, OBJIX_ERR_CONTAINER_TYPE, place);
    }
}

}  // namespace
}  // namespace qv::objix

objix_error OBJIX_check(objix_handle handle, void* output_file1, void* output_file2) {
    using namespace qv::objix;
    if (output_file1 || output_file2)
        return within_memory([] { return fail(site::check_files, OBJIX_ERR_OUTPUT_FILES); });
    return with_database(handle, [](database& db) -> objix_error {
        // The walk needs the segments attached first.
        QV_TRY(db.ramkeys.attach());
        const reading_scope reading(db);
        return checker(db).run();
    });
}
