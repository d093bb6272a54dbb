// Byte order types for declaring formats, and the one reader and writer of raw bytes.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace qv {

using byte_view = std::span<const std::uint8_t>;
using byte_span = std::span<std::uint8_t>;
using byte_vector = std::vector<std::uint8_t>;

// A record whose bytes are all there is to it: no padding, nothing owned.
template <typename T>
concept plain_record = std::has_unique_object_representations_v<T>;

// An integer stored in a fixed byte order at any alignment. It converts to and from its value.
template <typename Integer, std::endian Order>
class stored_integer {
public:
    stored_integer() = default;
    constexpr stored_integer(Integer value) : bytes_(std::bit_cast<storage>(ordered(value))) {}
    constexpr operator Integer() const { return value(); }
    constexpr Integer value() const { return ordered(std::bit_cast<Integer>(bytes_)); }

    constexpr stored_integer& operator+=(Integer n) { return *this = Integer(value() + n); }
    constexpr stored_integer& operator-=(Integer n) { return *this = Integer(value() - n); }

private:
    struct storage {
        std::uint8_t bytes[sizeof(Integer)];
    };

    static constexpr Integer ordered(Integer value) {
        if constexpr (Order == std::endian::native)
            return value;
        else if constexpr (sizeof(Integer) == 2)
            return Integer(__builtin_bswap16(value));
        else
            return Integer(__builtin_bswap32(value));
    }

    storage bytes_;
};

using be16 = stored_integer<std::uint16_t, std::endian::big>;
using be32 = stored_integer<std::uint32_t, std::endian::big>;
using le16 = stored_integer<std::uint16_t, std::endian::little>;
using le32 = stored_integer<std::uint32_t, std::endian::little>;
using le16s = stored_integer<std::int16_t, std::endian::little>;
using le32s = stored_integer<std::int32_t, std::endian::little>;
// At any alignment, for a layout that only the process that wrote it reads.
using host32 = stored_integer<std::uint32_t, std::endian::native>;

inline byte_view bytes_at(const void* data, std::size_t size) {
    return {static_cast<const std::uint8_t*>(data), size};
}

inline byte_span writable_bytes_at(void* data, std::size_t size) {
    return {static_cast<std::uint8_t*>(data), size};
}

template <plain_record T>
byte_view bytes_of(const T& record) {
    return bytes_at(&record, sizeof record);
}

template <plain_record T>
byte_span writable_bytes_of(T& record) {
    return writable_bytes_at(&record, sizeof record);
}

inline byte_view text_bytes(std::string_view text) {
    return bytes_at(text.data(), text.size());
}

inline std::string_view bytes_text(byte_view bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Copies all of `from`, which may be empty or overlap the place it goes to.
inline void copy_bytes(void* to, byte_view from) {
    if (!from.empty())
        std::memmove(to, from.data(), from.size());
}

inline void append(byte_vector& to, byte_view bytes) {
    to.insert(to.end(), bytes.begin(), bytes.end());
}

// Reads bytes that cannot be trusted. Going past the end yields zeros or an empty view and makes
// the reader fail for good, so a run of reads needs one test of ok() at its end.
class byte_reader {
public:
    explicit byte_reader(byte_view bytes) : rest_(bytes) {}

    bool ok() const { return ok_; }
    bool at_end() const { return rest_.empty(); }
    byte_view rest() const { return rest_; }

    byte_view take(std::size_t count) {
        if (count > rest_.size()) {
            ok_ = false;
            rest_ = {};
            return {};
        }
        const byte_view taken = rest_.first(count);
        rest_ = rest_.subspan(count);
        return taken;
    }

    template <plain_record T>
    T read() {
        T record{};
        if (const byte_view bytes = take(sizeof record); !bytes.empty())
            std::memcpy(&record, bytes.data(), sizeof record);
        return record;
    }

private:
    byte_view rest_;
    bool ok_ = true;
};

// Fills a fixed buffer. What does not fit is not written and makes the writer fail for good.
class byte_writer {
public:
    explicit byte_writer(byte_span buffer) : buffer_(buffer) {}

    bool ok() const { return ok_; }
    std::size_t room() const { return buffer_.size() - used_; }
    byte_span written() const { return buffer_.first(used_); }

    void put(byte_view bytes) {
        ok_ = ok_ && bytes.size() <= room();
        if (!ok_)
            return;
        copy_bytes(buffer_.data() + used_, bytes);
        used_ += bytes.size();
    }

    template <plain_record T>
    void write(const T& record) {
        put(bytes_of(record));
    }

private:
    byte_span buffer_;
    std::size_t used_ = 0;
    bool ok_ = true;
};

}  // namespace qv
