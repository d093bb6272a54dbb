#pragma once

#include <vector>

#include "objix/context.h"
#include "objix/memory_block.h"

namespace qv::objix {

// The slots of the container cache. While there is one for every container, container n has slot
// n - 1 (direct mode); after that an index finds them and lists keep them in order of use.
class slot_table {
public:
    explicit slot_table(const context& db) : db_(db) {}

    // The largest cache for containers of that size.
    static std::uint32_t most_slots(std::uint32_t container_size);

    // Creates the slots or, for a later opener, attaches to them.
    objix_error set_up();

    std::uint32_t size() const { return slots_.size(); }
    cache_slot& operator[](std::uint32_t slot) const { return *slots_[slot]; }
    std::uint8_t* content(std::uint32_t slot) const {
        return reinterpret_cast<std::uint8_t*>(slots_[slot] + 1);
    }
    le32& pins(std::uint32_t slot) const {
        return reinterpret_cast<container_header*>(content(slot))->pins;
    }

    bool is_direct() const { return db_.state->container_count <= size(); }
    bool is_indexed() const { return db_.state->index_entries != 0; }
    objix_error build_index();

    // The slot that holds a container, or no_slot; in index mode.
    objix_error find(std::uint32_t container, std::uint32_t& slot) const;

    // The best slot to use for another container: a free one, else the least recently used that is
    // not pinned, an unchanged one if possible; else no_slot.
    objix_error choose(std::uint32_t& slot) const;

    // Makes a slot free and puts it at the head of the free list.
    void vacate(std::uint32_t slot);

    // Gives the slot at the head of the free list, or any free one in direct mode, a container.
    objix_error occupy(std::uint32_t slot, std::uint32_t container, slot_status status);

    // Gives a slot in use another container, as vacate() and then occupy() would; in index mode.
    objix_error reassign(std::uint32_t slot, std::uint32_t container, slot_status status);

    // Makes a slot the most recently used of that status.
    void touch(std::uint32_t slot, slot_status status);

private:
    objix_error add_block(std::uint32_t number, std::size_t bytes);
    objix_error first_unpinned(slot_status status, std::uint32_t& slot) const;

    std::span<index_entry> index() const;
    std::uint32_t place_in_index(std::uint32_t container) const;
    objix_error add_to_index(std::uint32_t slot);
    void remove_from_index(std::uint32_t slot);

    slot_list& list_of(std::uint32_t status) const;
    void append(std::uint32_t slot);
    void unlink(std::uint32_t slot);

    const context& db_;
    std::vector<memory_block> blocks_;  // the index, then the slot segments
    index_entry* index_ = nullptr;
    std::vector<cache_slot*> slots_;
};

}  // namespace qv::objix
