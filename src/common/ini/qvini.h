// qv.ini, the suite's configuration, and the products' default files of the same form.
#pragma once

#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "common/ini/ini_reader.h"
#include "common/ini/ini_rewriter.h"
#include "common/ini/qvini_records.h"

namespace qv::common {

// A record for each section of a mask, lowest bit first: {&mail, &fax}.
using qvini_record_set = std::vector<void*>;

// In place of a record, has qvini_write remove the section.
inline void* const qvini_remove = reinterpret_cast<void*>(-1);

// Clears the records, fills them, and leaves in the mask the sections that the file has; a null
// record leaves its section out. An empty path is "qv.ini". 0, or ini_not_read with the reason in
// *cause, for platform::is_missing_file().
int qvini_read(std::string_view path, qvini_section_mask& sections, const qvini_record_set& records,
               os_rc* cause = nullptr);

// Replaces those sections, and no others, as ini_rewrite_file does and with its result.
int qvini_write(std::string_view path, qvini_section_mask sections,
                const qvini_record_set& records);

// The set for a mask.
qvini_record_set qvini_select(qvini_records& records, qvini_section_mask sections);

// One section's record and the fields that most have in common; null for those it lacks.
struct qvini_section_view {
    byte_span record;
    os_date* installed;
    os_date* updated;
    qvini_version* version;
    qvini_comment* comment;
};
qvini_section_view qvini_view(qvini_records& records, qvini_section_mask section);

}  // namespace qv::common
