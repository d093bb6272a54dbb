// Switching the fax gateway's files between the fax card and the Dunvik box.
#pragma once

#include <string>

namespace qv::common {

enum fax_box_state : int { fax_state_unknown = 0, fax_no_boxes = 1, fax_has_boxes = 2 };

// From the qv.ini on a drive such as "C:"; unknown when that cannot be read.
fax_box_state qvini_fax_box_state(const std::string& drive);

// Puts the Dunvik files in place or, in any other mode, the fax card's, saving those that were
// there. `library_only` counts only when installing. Always 0: a copy that the administrator gives
// up is told on the console.
enum : int { fax_env_remove = 0, fax_env_install = 1 };
int setup_fax_gateway_env(int mode, const std::string& drive, bool library_only);

// The mode whose files are in use on a drive: the Dunvik one when the logo in use is the Dunvik
// logo. Without both logos to compare, the mode that qv.ini's count of boxes implies.
int fax_files_in_place(const std::string& drive);

// Copies a file, and after each failure asks whether to try again. 0, or 1 when given up.
int copy_with_retry(const std::string& source, const std::string& target, bool verbose);

}  // namespace qv::common
