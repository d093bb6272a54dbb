/*
 * Edits one container's bytes in place: a header, an array of slots, then an element area that
 * runs from area_start to used_end. A slot holds the offset of its element, so order lives in the
 * slots while the elements may lie in any order. insert appends at used_end, whereas replace_data
 * and erase shift what lies behind an element through move_tail, which also adjusts the offsets
 * and used_end.
 */
#include "objix/container.h"

#include <algorithm>

namespace qv::objix {

void container::wipe() {
    std::memset(bytes_, 0, offsetof(container_header, pins));
    std::memset(slots(), 0, sizes_->container_size - sizeof(container_header));
}

void container::make_empty() {
    wipe();
    head().used_end = sizes_->area_start;
}

void container::fill_from(const container& original) {
    std::memcpy(bytes_, original.bytes_, offsetof(container_header, pins));
    std::memcpy(slots(), original.slots(), sizes_->container_size - sizeof(container_header));
}

std::uint32_t container::insert(std::uint32_t slot, byte_view key, byte_view data) {
    const std::uint32_t start = used_end();
    const std::uint32_t key_start = start + sizeof(element_header);
    const std::uint32_t data_start = key_start + key.size();
    // With 100 bytes left behind the key and 250 of data, 100 are copied and returned, yet the
    // element header says 250. data_start must not exceed container_size, or the subtraction
    // wraps.
    const std::uint32_t taken =
        std::min<std::uint32_t>(data.size(), sizes_->container_size - data_start);

    *reinterpret_cast<element_header*>(bytes_ + start) = {key.size(), data.size()};
    copy_bytes(bytes_ + key_start, key);
    copy_bytes(bytes_ + data_start, data.first(taken));
    std::memmove(slots() + slot + 1, slots() + slot, (count() - slot) * sizeof(element_slot));
    slots()[slot] = start;
    head().count += 1;
    head().used_end = data_start + taken;
    return taken;
}

void container::replace_data(std::uint32_t slot, const element& old, byte_view data) {
    const std::uint32_t start = offset(slot);
    const std::uint32_t data_start = start + sizeof(element_header) + old.key.size();
    if (data.size() != old.data_length)
        move_tail(data_start + old.data_length, data_start + data.size());
    reinterpret_cast<element_header*>(bytes_ + start)->data_length = data.size();
    copy_bytes(bytes_ + data_start, data);
}

void container::erase(std::uint32_t slot, const element& old) {
    const std::uint32_t start = offset(slot);
    // Lowered first, since the lines below count on it: erasing slot 1 of 5 moves three slots down
    // and clears slot 4.
    head().count -= 1;
    std::memmove(slots() + slot, slots() + slot + 1, (count() - slot) * sizeof(element_slot));
    slots()[count()] = 0;
    move_tail(start + old.size(), start);
}

void container::absorb(const container& following) {
    const std::uint32_t added = following.used_end() - sizes_->area_start;
    const std::uint32_t shift = used_end() - sizes_->area_start;
    copy_bytes(bytes_ + used_end(), {following.bytes_ + sizes_->area_start, added});
    // count() must stay the old one until the loop ends, as the new slots begin there. With
    // area_start 100 and used_end 300, an offset of 150 becomes 350.
    for (std::uint32_t slot = 0; slot < following.count(); ++slot)
        slots()[count() + slot] = following.offset(slot) + shift;
    head().count += following.count();
    head().used_end += added;
}

// Moves the elements from one offset on so that they begin at another.
void container::move_tail(std::uint32_t from, std::uint32_t to) {
    const std::uint32_t old_end = used_end();
    const std::uint32_t new_end = old_end - from + to;
    std::memmove(bytes_ + to, bytes_ + from, old_end - from);
    // data_file::read_container may put zeros beyond used_end instead of reading them, so bytes
    // given up here are zeroed to match.
    if (new_end < old_end)
        std::memset(bytes_ + new_end, 0, old_end - new_end);
    // Moving down makes to - from wrap, and the sum wraps back: from 200 to 160, an offset of 260
    // becomes 220.
    for (element_slot& slot : std::span(slots(), count()))
        slot += slot >= from ? to - from : 0;
    head().used_end = new_end;
}

}  // namespace qv::objix
