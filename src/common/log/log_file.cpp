/*
 * Gives log classes their names and opens logs that another process may be holding, by trying
 * again for a while.
 */
#include "common/log/log_file.h"

namespace qv::common {

const char* log_class_name(log_class entry_class) {
    static constexpr const char* names[] = {"ERROR", "TRACE", "WARNING", "INFO"};
    // The exception bit is masked off, so an exception shares its base class's name.
    const unsigned index = entry_class & ~LOG_CLASS_EXCEPTION;
    return index < std::size(names) ? names[index] : "";
}

os_rc open_log_patiently(platform::file& log, const char* path, const platform::open_mode& mode) {
    constexpr int most_tries = 10;
    for (int tries = 1;; ++tries) {
        const os_rc rc = log.open(path, mode);
        const bool missing =
            platform::is_missing_file(rc) && mode.create == platform::creation::never;
        // The tenth failure returns at once: nine sleeps in all.
        if (rc == OS_OK || missing || tries == most_tries)
            return rc;
        OS_sleep(1);
    }
}

}  // namespace qv::common
