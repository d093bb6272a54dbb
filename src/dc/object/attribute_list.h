// Lists of attribute codes, which select the items of a copy, a merge or a store command.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "dc/object/objects.h"

namespace qv::dc {

class code_list {
public:
    static constexpr std::size_t capacity = 255;

    // False when the list is full.
    bool add(std::int32_t code) {
        if (size_ == capacity)
            return false;
        codes_[size_++] = code;
        return true;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const std::int32_t* begin() const { return codes_.data(); }
    const std::int32_t* end() const { return begin() + size_; }

    // size() for a code that is not in the list.
    std::size_t place_of(std::int32_t code) const {
        return std::size_t(std::find(begin(), end(), code) - begin());
    }
    bool contains(std::int32_t code) const { return place_of(code) < size_; }

private:
    std::array<std::int32_t, capacity> codes_;
    std::size_t size_ = 0;
};

// The codes of a list of identifiers, which may be null. DC_ERR_PARAMETER for too many, or code 0.
dc_error dc_attr_codes(code_list& codes, const dc_ident* const* attributes,
                       const def_rule_row* rule);

// Removes the body's first attribute list, if it has one, and gives its codes up to the first 0.
bool dc_take_attr_list(dc_obj_slot& slot, code_list& codes);

}  // namespace qv::dc
