#pragma once

#include <cstdint>
#include <span>

namespace qv::common {

struct code_text {
    std::int32_t code;
    const char* text;
};

// Null when the table lacks the code.
constexpr const char* find_text(std::span<const code_text> table, std::int32_t code) {
    for (const code_text& row : table)
        if (row.code == code)
            return row.text;
    return nullptr;
}

}  // namespace qv::common
