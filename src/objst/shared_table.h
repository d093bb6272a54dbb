#pragma once

#include <span>
#include <string>

#include "os/object_names.h"
#include "platform/segment.h"

namespace qv::objst {

// A list in a named segment. Only the holder of the write lock uses it, from its first entry, so
// the count is the handle's own.
template <typename Entry, std::size_t Capacity>
class shared_table {
public:
    bool create(const std::string& name) {
        return segment_.create(os::segment_name(name), byte_size) == OS_OK;
    }

    bool attach(const std::string& name) {
        return segment_.open(os::segment_name(name)) == OS_OK && is_attached();
    }

    void detach() { segment_.close(); }
    bool is_attached() const { return segment_.bytes().size() >= byte_size; }

    std::span<Entry> entries() const {
        return {reinterpret_cast<Entry*>(segment_.bytes().data()), size_};
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    bool full() const { return size_ == Capacity; }
    Entry& back() const { return entries().back(); }

    Entry& add(const Entry& entry) {
        ++size_;
        return back() = entry;
    }

    void cut_to(std::size_t size) { size_ = size; }

private:
    static constexpr std::size_t byte_size = sizeof(Entry) * Capacity;

    platform::segment segment_;
    std::size_t size_ = 0;
};

}  // namespace qv::objst
