#pragma once

#include <string>
#include <vector>

namespace qv::os {

// The texts of a C list in which each ends with a NUL and an empty one ends the list.
inline std::vector<std::string> texts_in(const char* list) {
    std::vector<std::string> texts;
    for (; *list; list += texts.back().size() + 1)
        texts.emplace_back(list);
    return texts;
}

}  // namespace qv::os
