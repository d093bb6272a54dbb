// Tables in named shared segments, and the semaphores that guard them.
#pragma once

#include <span>

#include <quillmarsh/os.h>

#include "platform/segment.h"

namespace qv::common {

// A view of a segment as an array of slots; empty when the segment does not exist.
template <typename Slot>
class shared_slots {
public:
    shared_slots() = default;
    shared_slots(const shared_slots&) = delete;
    shared_slots& operator=(const shared_slots&) = delete;
    ~shared_slots() { adopt(nullptr); }

    bool attach(const char* name) { return adopt(OS_get_segment(name)); }
    bool create(const char* name, std::uint32_t count) {
        return adopt(OS_create_segment(name, count * sizeof(Slot)));
    }

    explicit operator bool() const { return slots_.data() != nullptr; }

    // The first `most`, or as many as the segment's creator made room for.
    std::span<Slot> slots(std::size_t most = std::dynamic_extent) const {
        return most < slots_.size() ? slots_.first(most) : slots_;
    }

private:
    bool adopt(void* base) {
        if (*this)
            OS_free_segment(slots_.data());
        slots_ = {static_cast<Slot*>(base), base ? platform::mapped_size(base) / sizeof(Slot) : 0};
        return base != nullptr;
    }

    std::span<Slot> slots_;
};

// Holds a semaphore, if it could be taken, until the end of its scope.
class semaphore_lock {
public:
    semaphore_lock(os_handle semaphore, std::int32_t seconds)
        : semaphore_(semaphore), status_(OS_request_semaphore(semaphore, seconds)) {}
    semaphore_lock(const semaphore_lock&) = delete;
    semaphore_lock& operator=(const semaphore_lock&) = delete;
    ~semaphore_lock() {
        if (status_ == OS_OK)
            OS_clear_semaphore(semaphore_);
    }

    os_rc status() const { return status_; }

private:
    os_handle semaphore_;
    os_rc status_;
};

}  // namespace qv::common
