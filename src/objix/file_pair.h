#pragma once

#include <string>

#include <quillmarsh/objix.h>

#include "base/text.h"

namespace qv::objix {

// The paths of a database's two files, from the four texts that callers give.
struct file_pair {
    file_pair(const char* path_data, const char* filename_data, const char* path_seg,
              const char* filename_seg)
        : data(std::string(text_or_empty(path_data)).append(text_or_empty(filename_data))),
          segment(std::string(text_or_empty(path_seg)).append(text_or_empty(filename_seg))) {}

    objix_error check() const {
        const bool fits =
            data.size() <= OBJIX_MAX_PATH_LENGTH && segment.size() <= OBJIX_MAX_PATH_LENGTH;
        return fits ? OBJIX_OK : OBJIX_ERR_NAME_TOO_LONG;
    }

    std::string data, segment;
};

}  // namespace qv::objix
