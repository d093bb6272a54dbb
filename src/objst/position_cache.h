// Where the current records of objects that an opener has met lie, so that a fetch of one of them
// need not search the object index.
#pragma once

#include <cstdint>
#include <vector>

#include <quillmarsh/dc_id.h>

#include "objix/records.h"
#include "objst/store_format.h"

namespace qv::objst {

// What moves whenever the object index changes: every commit moves the committed end, and the
// index counts its own changes. Read under the store's lock, it is stable until the lock goes.
struct index_mark {
    position committed_end;
    objix::change_mark index;

    bool operator==(const index_mark&) const = default;
};

// Positions as the object index gave them while its mark was as it is now. A call that finds the
// mark moved empties the cache first.
class position_cache {
public:
    // At 24 bytes a slot and at most half of the slots taken: 6 MB at most.
    static constexpr std::size_t most_entries = std::size_t(1) << 17;

    // False: not known, ask the index.
    bool find(const index_mark& now, const dc_object_id& id, position& at);
    // Once full, it takes no more ids.
    void remember(const index_mark& now, const dc_object_id& id, position at);
    void forget(const index_mark& now, const dc_object_id& id);

    // The index went from `before` to `after` by changes that the caller, holding the write
    // lock throughout, has made here too, with the mark `before`.
    void advance(const index_mark& before, const index_mark& after);

    void clear();
    std::size_t size() const { return entries_; }

private:
    struct slot {
        std::uint64_t key[2];  // the id's significant bytes, zero beyond them
        position at;
        std::uint8_t length;  // 0: a free slot
    };
    static_assert(sizeof(slot) == 24);

    void follow(const index_mark& now);
    std::size_t home(const slot& wanted) const;
    std::size_t next(std::size_t index) const { return (index + 1) & (slots_.size() - 1); }
    slot* locate(const slot& wanted);
    bool grow();
    static bool fits(const dc_object_id& id);
    static slot key_of(const dc_object_id& id);

    std::vector<slot> slots_;  // a power of 2 of them, or none
    std::size_t entries_ = 0;
    index_mark mark_{};
};

}  // namespace qv::objst
