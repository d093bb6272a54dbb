/*
 * Feeds the decoder from a file through one 64 KB buffer and collects its output in another. Input
 * is peeked at first and then skipped. The latest output stays in memory just before `next`, also
 * across a flush, so that copies can look back at it. Decoding has to end with a flush, since no
 * destructor writes the rest.
 */
#include "common/pack/buffers.h"

#include <algorithm>

#include "base/status.h"

namespace qv::common {

byte_view unpack_reader::peek(std::size_t wanted) {
    // `wanted` must fit the buffer: once that is full, the read has no room and its 0 bytes look
    // like the end of the file.
    for (std::size_t done = 1; unread_.size() < wanted && done > 0 && status_ == OS_OK;) {
        const std::size_t kept = unread_.size();
        copy_bytes(buffer_.get(), unread_);
        status_ = source_.read({buffer_.get() + kept, capacity - kept}, done);
        unread_ = {buffer_.get(), kept + done};
    }
    return unread_;
}

void unpack_reader::skip(std::uint64_t count) {
    const std::size_t buffered = std::min<std::uint64_t>(count, unread_.size());
    unread_ = unread_.subspan(buffered);
    // With 4 bytes buffered, skipping 10 moves the file 6 further.
    source_.seek(source_.position() + count - buffered);
}

os_rc unpack_read_byte(unpack_reader& reader, byte_span bytes) {
    const byte_view buffered = reader.peek(bytes.size());
    if (buffered.size() < bytes.size())
        return reader.status() != OS_OK ? reader.status() : OS_ERR_END_OF_FILE;
    copy_bytes(bytes.data(), buffered.first(bytes.size()));
    reader.skip(bytes.size());
    return OS_OK;
}

int lzss_read_byte(unpack_reader& reader) {
    std::uint8_t byte = 0;
    return unpack_read_byte(reader, {&byte, 1}) == OS_OK ? byte : -1;
}

unpack_writer::unpack_writer(platform::file& target) : target_(target) {
    next = start();
    std::fill(buffer_.get(), next - lzss_ring_start, 0);
    std::fill(next - lzss_ring_start, next, ' ');
}

os_rc unpack_writer::flush() {
    QV_TRY(target_.write({start(), next}));
    // Set before `next` moves back, as total() counts from it.
    written_ = total();
    // Keeps the last lzss_ring_size bytes just before start(), where later copies look back.
    copy_bytes(buffer_.get(), {next - lzss_ring_size, next});
    next = start();
    return OS_OK;
}

os_rc unpack_write_byte(unpack_writer& writer, std::uint8_t byte, std::size_t count) {
    if (count == 0)
        return writer.flush();
    for (; count > 0; --count) {
        lzss_write_byte(writer, byte);
        if (writer.next >= writer.limit())
            QV_TRY(writer.flush());
    }
    return OS_OK;
}

}  // namespace qv::common
