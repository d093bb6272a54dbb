// The two-level index that leads to a container: a directory of segments, each of ram-keys.
#pragma once

#include <algorithm>
#include <vector>

#include "base/status.h"
#include "objix/context.h"
#include "objix/memory_block.h"

namespace qv::objix {

// What the index knows of a container's first key.
struct key_prefix {
    byte_view bytes;
    std::uint32_t key_length;
};

// A place among the ram-keys. It is good until one is inserted or removed.
struct cursor {
    std::uint32_t entry = 0;  // in the directory
    std::uint32_t index = 0;  // in that entry's segment
    std::uint32_t count = 0;  // of that segment's ram-keys
    std::uint8_t* segment = nullptr;
};

class ramkey_index {
public:
    explicit ramkey_index(const context& db) : db_(db) {}

    // Attaches the segments that other openers have created. It needs no lock.
    objix_error attach_created();

    // The same ahead of any use of the index.
    objix_error attach() {
        if (db_.state->segments_created != attached())
            QV_TRY(attach_created());
        if (entries() > attached())
            return db_.fail(site::ramkey_counts, OBJIX_ERR_RECOVERY_NEEDED, entries());
        return OBJIX_OK;
    }
    std::uint32_t attached() const { return segments_.size(); }

    std::uint32_t entries() const { return db_.state->segments_in_use; }
    byte_span directory() const {
        return {reinterpret_cast<std::uint8_t*>(db_.state + 1), db_.sizes.directory_bytes};
    }
    directory_entry& entry(std::uint32_t i) const {
        return *reinterpret_cast<directory_entry*>(directory().data() + i * db_.sizes.entry_stride);
    }

    ramkey& at(const cursor& place, std::uint32_t index) const {
        return *reinterpret_cast<ramkey*>(place.segment + index * db_.sizes.ramkey_stride);
    }
    ramkey& at(const cursor& place) const { return at(place, place.index); }

    // Of a ram-key or a directory entry.
    template <typename Record>
    key_prefix prefix_of(const Record& record) const {
        const std::uint32_t length = record.key_length;
        return {bytes_at(&record + 1, std::min(length, db_.sizes.prefix_length)), length};
    }

    // Goes to the first ram-key of an entry, whose numbers it checks.
    objix_error seat(std::uint32_t entry_index, cursor& place) const;

    bool is_last(const cursor& place) const {
        return place.index + 1 >= place.count && place.entry + 1 >= entries();
    }
    objix_error advance(cursor& place) const {
        return ++place.index < place.count ? OBJIX_OK : seat(place.entry + 1, place);
    }

    // Adds a zeroed segment with an entry at that place in the directory, and goes to it.
    objix_error take_segment(std::uint32_t entry_index, cursor& place);

    // Whether take_segment has one to give, free or new.
    bool can_take_segment() const {
        return db_.state->free_segments != 0 || attached() < db_.sizes.most_segments;
    }

    // Appends a copy of another database's segment, and goes to it.
    objix_error add_copy_of(const cursor& original, cursor& place);

    // Makes room for a ram-key before the one at `place`, which may be one past its segment's last,
    // and goes to it. The caller fills it in.
    objix_error insert(cursor& place);

    void set_first_key(const cursor& place, byte_view key);
    void remove(const cursor& place);
    objix_error remove_all();

private:
    objix_error create_segment();
    objix_error split_segment(cursor& place);
    void free_segment(const cursor& place);
    void set_count(cursor& place, std::uint32_t count);
    void copy_first_key_to_entry(const cursor& place);
    void report_attached();
    std::string segment_name(std::uint32_t number) const;

    const context& db_;
    std::vector<memory_block> segments_;  // number 1 first
};

}  // namespace qv::objix
