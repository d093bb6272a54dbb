#pragma once

#include "objix/file_format.h"
#include "objix/geometry.h"

namespace qv::objix {

struct element {
    byte_view key;
    byte_view data;             // as much of it as is at hand
    std::uint32_t data_length;  // more than that in a long record

    bool is_whole() const { return data.size() == data_length; }
    std::uint32_t size() const { return sizeof(element_header) + key.size() + data_length; }
};

// The bytes of one container. They come from a file, so no offset in them is believed: once
// is_sound() holds, no call here goes outside the container.
class container {
public:
    container() = default;
    container(std::uint8_t* bytes, const geometry& sizes) : bytes_(bytes), sizes_(&sizes) {}

    std::uint8_t* bytes() const { return bytes_; }
    container_header& head() const { return *reinterpret_cast<container_header*>(bytes_); }
    container_type type() const { return container_type(head().type.value()); }
    std::uint32_t used_end() const { return head().used_end; }
    std::uint32_t count() const { return head().count; }
    std::uint32_t offset(std::uint32_t slot) const { return slots()[slot]; }
    bool holds_long_record() const { return head().next != 0; }

    // The used end and the count are possible ones for a container that is not empty.
    bool is_sound() const {
        return used_end() >= sizes_->area_start + sizeof(element_header) &&
               used_end() <= sizes_->container_size && count() <= sizes_->slots;
    }

    // False when the element's head or key is outside the used area.
    bool read_at(std::uint32_t offset, element& found) const {
        const std::uint32_t last_start = used_end() - sizeof(element_header);
        if (offset < sizes_->area_start || offset > last_start)
            return false;
        const auto& header = *reinterpret_cast<const element_header*>(bytes_ + offset);
        const std::uint32_t room = last_start - offset;
        const std::uint32_t key_length = header.key_length;
        const std::uint32_t data_length = header.data_length;
        if (key_length > room)
            return false;
        const std::uint8_t* key = bytes_ + offset + sizeof header;
        const std::uint32_t data_room = room - key_length;
        found = {{key, key_length},
                 {key + key_length, data_length < data_room ? data_length : data_room},
                 data_length};
        return true;
    }

    bool read(std::uint32_t slot, element& found) const { return read_at(offset(slot), found); }

    bool has_room(std::uint32_t bytes) const {
        return used_end() + bytes <= sizes_->container_size;
    }

    // These leave the cache's words alone.
    void wipe();
    void make_empty();
    void fill_from(const container& original);

    // Takes as much of the data as there is room for, and returns how much that was. The caller has
    // made sure of a free slot and of room for the head and the key.
    std::uint32_t insert(std::uint32_t slot, byte_view key, byte_view data);

    // `old` is the whole element in that slot; the caller has made sure of the room.
    void replace_data(std::uint32_t slot, const element& old, byte_view data);
    void erase(std::uint32_t slot, const element& old);

    // Appends the elements of the container that follows this one; likewise.
    void absorb(const container& following);

private:
    element_slot* slots() const {
        return reinterpret_cast<element_slot*>(bytes_ + sizeof(container_header));
    }

    void move_tail(std::uint32_t from, std::uint32_t to);

    std::uint8_t* bytes_ = nullptr;
    const geometry* sizes_ = nullptr;
};

}  // namespace qv::objix
