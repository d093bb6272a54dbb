/*
 * Keeps the ram-keys in order in segments of shared memory, with a directory of one entry for each
 * segment in use. Inserting shifts records to open a gap and splits a full segment in two;
 * removing closes the gap and puts an emptied segment on a chain of free ones. The counts, the
 * chain and the directory are shared by all openers, but each opener has its own list of attached
 * blocks, so it must attach before it uses the index. An entry repeats the count and first key of
 * its segment, and both copies must change together.
 */
#include "objix/ramkeys.h"

#include "base/text.h"

namespace qv::objix {
namespace {

// Opens a zeroed gap for one record among `count`, or closes one.
void open_gap(void* records, std::uint32_t size, std::uint32_t index, std::uint32_t count) {
    // There must be space for one record more than count. With size 16, index 2 and count 5, the
    // 48 bytes from 32 on move to 48.
    std::uint8_t* gap = static_cast<std::uint8_t*>(records) + index * size;
    std::memmove(gap + size, gap, (count - index) * size);
    std::memset(gap, 0, size);
}

void close_gap(void* records, std::uint32_t size, std::uint32_t index, std::uint32_t count) {
    std::uint8_t* gap = static_cast<std::uint8_t*>(records) + index * size;
    // With size 16, index 2 and count 5, the 32 bytes after the record move down to 32, and the
    // old last record at 64 is zeroed.
    const std::uint32_t following = (count - index - 1) * size;
    std::memmove(gap, gap + size, following);
    std::memset(gap + following, 0, size);
}

// The first bytes of a free segment hold the number of the next free one, and 0 ends the chain.
// Once the segment is in use, the same bytes belong to its first ram-key.
le32& next_free(std::uint8_t* segment) {
    return *reinterpret_cast<le32*>(segment);
}

}  // namespace

// Numbers begin at 1 and are written in hex, so segment 10 ends in ".a". Openers find each other's
// segments by this name.
std::string ramkey_index::segment_name(std::uint32_t number) const {
    return db_.name + format(".%x", number);
}

objix_error ramkey_index::attach_created() {
    const std::uint32_t created = db_.state->segments_created;
    if (created > db_.sizes.most_segments)
        return db_.fail(site::ramkey_counts, OBJIX_ERR_RECOVERY_NEEDED, created);
    // Going up by number keeps segment n at position n - 1 in the list. After a failure the blocks
    // attached so far stay, and the next call goes on from there.
    while (attached() < created) {
        memory_block block;
        if (!block.attach(segment_name(attached() + 1), db_.sizes.segment_size))
            return db_.fail(site::attach_ramkey_segment, OBJIX_ERR_GET_SEGMENT, attached() + 1);
        segments_.push_back(std::move(block));
        report_attached();
    }
    return OBJIX_OK;
}

// The new number is one past those attached here, so all segments that others have created must be
// attached first.
objix_error ramkey_index::create_segment() {
    if (attached() >= db_.sizes.most_segments)
        return db_.fail(site::ramkey_segments_used_up, OBJIX_ERR_NO_RAMKEY_SEGMENT, attached());
    memory_block block;
    if (!block.create(db_.is_private, segment_name(attached() + 1), db_.sizes.segment_size))
        return db_.fail(site::create_ramkey_segment, OBJIX_ERR_CREATE_SEGMENT, attached() + 1);
    segments_.push_back(std::move(block));
    // Raised once the block exists, since other openers attach by this count.
    db_.state->segments_created = attached();
    report_attached();
    return OBJIX_OK;
}

void ramkey_index::report_attached() {
    if (db_.is_first_opener)
        db_.state->first_opener_segments = attached();
}

objix_error ramkey_index::seat(std::uint32_t entry_index, cursor& place) const {
    const directory_entry& found = entry(entry_index);
    const std::uint32_t number = found.segment;
    const std::uint32_t count = found.count;
    // The values come from shared memory and are checked before they become a pointer. An entry
    // for an empty segment is damage too, because remove frees a segment with its last ram-key.
    if (number == 0 || number > attached() || count == 0 || count > db_.sizes.segment_capacity)
        return db_.fail(site::ramkey_entry, OBJIX_ERR_RECOVERY_NEEDED, {"entry", entry_index},
                        {"segment", number}, {"count", count});
    place = {entry_index, 0, count, segments_[number - 1].data()};
    return OBJIX_OK;
}

objix_error ramkey_index::take_segment(std::uint32_t entry_index, cursor& place) {
    shared_state& state = *db_.state;
    std::uint32_t number = state.free_segments;
    if (number == 0) {
        QV_TRY(create_segment());
        number = attached();
    } else if (number > attached() || entries() >= attached()) {
        // A number on the chain must be that of an attached segment, and if there are as many
        // entries as segments, none can be free.
        return db_.fail(site::free_ramkey_segment, OBJIX_ERR_RECOVERY_NEEDED, number);
    }
    place = {entry_index, 0, 0, segments_[number - 1].data()};
    // The link must be read before the memset wipes it.
    state.free_segments = next_free(place.segment);
    std::memset(place.segment, 0, db_.sizes.segment_size);

    // The gap is opened while entries() still gives the old count, so the shift covers just the
    // entries that exist.
    open_gap(directory().data(), db_.sizes.entry_stride, entry_index, entries());
    ++state.segments_in_use;
    entry(entry_index) = {number, db_.sizes.segment_capacity, 0, 0};
    return OBJIX_OK;
}

// The original must have the same segment size and layout as this database. As the copy goes to
// the end of the directory, segments have to be added in key order.
objix_error ramkey_index::add_copy_of(const cursor& original, cursor& place) {
    QV_TRY(take_segment(entries(), place));
    std::memcpy(place.segment, original.segment, db_.sizes.segment_size);
    set_count(place, original.count);
    copy_first_key_to_entry(place);
    return OBJIX_OK;
}

objix_error ramkey_index::insert(cursor& place) {
    if (entries() == 0)
        QV_TRY(take_segment(0, place));
    // A split may move place into the new segment, so its index and count are used only after it.
    if (place.count == db_.sizes.segment_capacity)
        QV_TRY(split_segment(place));
    open_gap(place.segment, db_.sizes.ramkey_stride, place.index, place.count);
    set_count(place, place.count + 1);
    return OBJIX_OK;
}

objix_error ramkey_index::split_segment(cursor& place) {
    // A full segment of 9 keeps 5 ram-keys and gives 4 to the new one. An insert at index 5 then
    // stays in the lower half, as one past its last; one at index 6 goes to index 1 of the upper.
    cursor upper;
    QV_TRY(take_segment(place.entry + 1, upper));
    set_count(upper, place.count / 2);
    set_count(place, place.count - upper.count);

    // The count of the lower half has been cut already, so it is the index of the first ram-key to
    // move.
    const byte_span moved =
        writable_bytes_at(&at(place, place.count), upper.count * db_.sizes.ramkey_stride);
    copy_bytes(upper.segment, moved);
    std::ranges::fill(moved, 0);
    copy_first_key_to_entry(upper);
    if (place.index > place.count) {
        upper.index = place.index - place.count;
        place = upper;
    }
    return OBJIX_OK;
}

void ramkey_index::set_count(cursor& place, std::uint32_t count) {
    place.count = count;
    entry(place.entry).count = count;
}

// Stores the full length but at most a prefix of the bytes. With a prefix of 8, a key of 20 keeps
// its first 8 bytes and the length 20; a key of 5 is followed by three zeros.
void ramkey_index::set_first_key(const cursor& place, byte_view key) {
    ramkey& changed = at(place);
    changed.key_length = key.size();
    const byte_span prefix = writable_bytes_at(&changed + 1, db_.sizes.prefix_length);
    std::ranges::fill(prefix, 0);
    copy_bytes(prefix.data(), key.first(std::min(key.size(), prefix.size())));
    if (place.index == 0)
        copy_first_key_to_entry(place);
}

// Must follow each change of the ram-key at index 0, or the directory would lead searches by an
// old key.
void ramkey_index::copy_first_key_to_entry(const cursor& place) {
    const ramkey& first = at(place, 0);
    directory_entry& changed = entry(place.entry);
    changed.key_length = first.key_length;
    copy_bytes(&changed + 1, bytes_at(&first + 1, db_.sizes.prefix_length));
}

void ramkey_index::remove(const cursor& place) {
    close_gap(place.segment, db_.sizes.ramkey_stride, place.index, place.count);
    // The caller's cursor keeps its old count and must not be used to go on.
    entry(place.entry).count = place.count - 1;
    if (place.count == 1)
        free_segment(place);
    else if (place.index == 0)
        copy_first_key_to_entry(place);
}

void ramkey_index::free_segment(const cursor& place) {
    // Reads the segment number before the entry is closed over. If 7 heads the chain and 3 is
    // freed, 3 links to 7 and becomes the head.
    next_free(place.segment) = std::exchange(db_.state->free_segments, entry(place.entry).segment);
    close_gap(directory().data(), db_.sizes.entry_stride, place.entry, entries());
    --db_.state->segments_in_use;
}

// It does not go by the directory, so it also mends one that is damaged.
objix_error ramkey_index::remove_all() {
    // Attaching first makes sure that the new chain takes in every segment created.
    QV_TRY(attach());
    shared_state& state = *db_.state;
    state.free_segments = 0;
    // Going down leaves the lowest number at the head: with three segments, 3 ends the chain, 2
    // links to 3 and 1 to 2.
    for (std::uint32_t number = attached(); number > 0; --number)
        next_free(segments_[number - 1].data()) = std::exchange(state.free_segments, number);
    state.segments_in_use = 0;
    std::ranges::fill(directory(), 0);
    return OBJIX_OK;
}

}  // namespace qv::objix
