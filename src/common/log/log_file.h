// What the log's writer, reader and trimmer share. docs/formats.md shows the log_entry_format.
#pragma once

#include <quillmarsh/commo.h>

#include "platform/file.h"

namespace qv::common {

inline constexpr char log_header_mark = '#';

constexpr const char* log_path(const char* path) {
    return path ? path : "qv.log";
}

// "" for a class that has no name.
const char* log_class_name(log_class entry_class);

// Tries ten times, a second apart, unless the log is missing and not to be created.
os_rc open_log_patiently(platform::file& log, const char* path, const platform::open_mode& mode);

}  // namespace qv::common
