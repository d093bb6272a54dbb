// The buffered ends of the decoder.
#pragma once

#include <memory>

#include "common/pack/packed_format.h"
#include "platform/file.h"

namespace qv::common {

class unpack_reader {
public:
    explicit unpack_reader(platform::file& source) : source_(source) {}

    // The buffered bytes: at least `wanted`, unless the file ends or fails first.
    byte_view peek(std::size_t wanted);
    void skip(std::uint64_t count);
    os_rc status() const { return status_; }

private:
    static constexpr std::size_t capacity = 64 * 1024;

    platform::file& source_;
    std::unique_ptr<std::uint8_t[]> buffer_{new std::uint8_t[capacity]};
    byte_view unread_;
    os_rc status_ = OS_OK;
};

// Fills `bytes`, which are few: 0, a read's error or OS_ERR_END_OF_FILE.
os_rc unpack_read_byte(unpack_reader& reader, byte_span bytes);

// The next byte, or -1.
int lzss_read_byte(unpack_reader& reader);

// The ring is the bytes just before `next`, which saves keeping it apart from the output.
class unpack_writer {
public:
    explicit unpack_writer(platform::file& target);

    std::uint8_t* next;

    // A group that begins before this place has room, even for copies that overshoot.
    const std::uint8_t* limit() const { return start() + capacity; }

    // The bytes so far, written or not.
    std::uint64_t total() const { return written_ + (next - start()); }

    os_rc flush();

private:
    static constexpr std::size_t capacity = 64 * 1024;
    static constexpr std::size_t slack = 2 * lzss_group_items * lzss_longest_match;

    std::uint8_t* start() const { return buffer_.get() + lzss_ring_size; }

    platform::file& target_;
    std::unique_ptr<std::uint8_t[]> buffer_{new std::uint8_t[lzss_ring_size + capacity + slack]};
    std::uint64_t written_ = 0;
};

// Stores a byte `count` times, writing when the buffer is full; the count 0 writes what is there.
os_rc unpack_write_byte(unpack_writer& writer, std::uint8_t byte, std::size_t count);

// Stores one byte of a group.
inline void lzss_write_byte(unpack_writer& writer, std::uint8_t byte) {
    *writer.next++ = byte;
}

}  // namespace qv::common
