// Records that callers know by a small index. The table grows, and a record never moves.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace qv::tp {

template <typename Record>
class slot_table {
public:
    // A new record in the lowest free slot; null when memory is short.
    Record* add(std::int32_t& index) {
        const auto free =
            std::size_t(std::find(slots_.begin(), slots_.end(), nullptr) - slots_.begin());
        try {
            if (free == slots_.size())
                slots_.resize(free + growth);
            slots_[free] = std::make_unique<Record>();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        index = std::int32_t(free);
        return slots_[free].get();
    }

    Record* find(std::int32_t index) const {
        return std::size_t(index) < slots_.size() ? slots_[std::size_t(index)].get() : nullptr;
    }

    void remove(std::int32_t index) { slots_[std::size_t(index)].reset(); }

    std::int32_t count() const {
        return std::int32_t(std::ranges::count_if(slots_, [](auto& slot) { return bool(slot); }));
    }

    template <typename Visit>
    void for_each(Visit visit) const {
        for (const auto& slot : slots_)
            if (slot)
                visit(*slot);
    }

private:
    static constexpr std::size_t growth = 32;

    std::vector<std::unique_ptr<Record>> slots_;
};

}  // namespace qv::tp
