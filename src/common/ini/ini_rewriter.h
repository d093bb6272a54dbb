// Replaces whole sections of an ini file and leaves every other byte as it is.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include <quillmarsh/os_error.h>

#include "base/function_ref.h"

namespace qv::common {

enum : int { ini_cannot_open = 2, ini_cannot_write = 3 };

// Appends the section with that index, header included, with "\n" line ends; not 0 when it fails.
using ini_section_writer = function_ref<int(std::string& output, std::size_t index)>;

// Writes each section where the file has it, or else at the end; a missing file is created. The
// new content becomes the backup file (qv.bup for qv.ini), which then takes the file's place, so
// whatever happens the file is the old one or the new. 0, ini_cannot_open or ini_cannot_write.
int ini_rewrite_file(std::string_view path, std::span<const std::string_view> sections,
                     ini_section_writer writer);

// Finishes a rewrite that was interrupted: a backup file, if there is one, takes the file's place.
os_rc ini_restore_backup(std::string_view path);

}  // namespace qv::common
