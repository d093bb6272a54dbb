// Writing log entries. Writers keep each other out by the file's sharing mode.
#include <string>

#include "base/status.h"
#include "base/text.h"
#include "common/log/log_file.h"

namespace qv::common {
namespace {

// Open from an entry's header to its last line end.
platform::file open_entry;

// Asking for write access but sharing only reading makes a second writer's open fail until this
// entry is closed; that writer's open_log_patiently() then waits.
os_rc open_at_end(const char* path) {
    QV_TRY(open_log_patiently(open_entry, path,
                              {.access = platform::rights::read_write,
                               .share = platform::rights::read,
                               .create = platform::creation::if_missing}));
    std::uint64_t size = 0;
    const os_rc rc = open_entry.size(size);
    open_entry.seek(size);
    // Closed when the size is unknown, since a file left open at a wrong offset would let
    // log_put_text() write over older entries.
    if (rc != OS_OK)
        open_entry.close();
    return rc;
}

// The shape is what header_matches() parses: the type between two marks, one space, then the class
// name. Century 20 and year 7 print as "2007".
std::string header_line(log_class entry_class, const char* path, bool pid_form) {
    os_exact_datetime now;
    OS_get_exact_datetime(&now);
    const std::string time_stamp =
        format("%2.2d%2.2d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d.%2.2d", now.date.century, now.date.year,
               now.date.month, now.date.day, now.time.hour, now.time.minute, now.time.second,
               now.time.hundredths);
    const char* type = process_own_type_name(nullptr, 0);
    const char* name = log_class_name(entry_class);
    return pid_form
               ? format("#%s# %s %s, PID:%u\n", type, name, time_stamp.c_str(), OS_get_my_pid())
               : format("#%s# %s %s, lf=%s\n", type, name, time_stamp.c_str(), path);
}

// For an exception class: raises the alarm, whose second line is `advice`.
void announce_exception(log_class entry_class, const os_datetime& when, const std::string& advice) {
    if (!(entry_class & LOG_CLASS_EXCEPTION))
        return;
    char time_text[OS_DATETIME_TEXT_SIZE];
    OS_datetime_to_str(&when, time_text);
    log_raise_alarm(format("Exception class %s detected by %s at %s.\n%s",
                           log_class_name(entry_class), process_own_type_name(nullptr, 0),
                           time_text, advice.c_str())
                        .c_str());
}

}  // namespace
}  // namespace qv::common

using namespace qv;
using namespace qv::common;

int log_open_entry(const char* path, log_class entry_class, log_stamp* stamp) {
    return log_open_entry_ex(path, entry_class, stamp, true);
}

int log_open_entry_ex(const char* path, log_class entry_class, log_stamp* stamp, int pid_form) {
    path = log_path(path);
    open_entry.close();
    if (stamp)
        *stamp = {};
    // Taken before the wait for the file, so the alarm tells when the entry was asked for; the
    // header takes its own time once the file is open.
    os_datetime now;
    OS_get_datetime(&now);

    if (open_at_end(path) != OS_OK) {
        // One fallback at most: the call for "qv1234.log" (process 1234) passes pid_form as false,
        // so its failure ends in LOG_NOT_WRITTEN. With ten tries for each file, the caller can
        // wait some 18 seconds.
        if (pid_form)
            return log_open_entry_ex(format("qv%d.log", int(OS_get_my_pid())).c_str(), entry_class,
                                     stamp, false);
        announce_exception(entry_class, now, "Error not written to log");
        return LOG_NOT_WRITTEN;
    }

    const std::string header = header_line(entry_class, path, pid_form);
    if (log_put_text(header.c_str()) != LOG_OK)
        return LOG_NOT_WRITTEN;
    if (stamp)
        set_field(stamp->text, header);
    announce_exception(entry_class, now, format("Check the log file %s !", path));
    return LOG_OK;
}

int log_put_text(const char* text) {
    if (!open_entry.is_open())
        return LOG_NO_OPEN_ENTRY;
    if (open_entry.write(text_bytes(text_or_empty(text))) == OS_OK)
        return LOG_OK;
    // Closing lets other writers in and makes later calls for this entry return LOG_NO_OPEN_ENTRY,
    // so a full disk raises one alarm for the entry, not one for each text.
    open_entry.close();
    log_raise_alarm("Log file write error (disk full ?)");
    return LOG_WRITE_FAILED;
}

int log_close_entry() {
    // A failed newline still gives LOG_OK: log_put_text() has by then raised the alarm and closed
    // the file.
    if (log_put_text("\n") == LOG_NO_OPEN_ENTRY)
        return LOG_NO_OPEN_ENTRY;
    open_entry.close();
    return LOG_OK;
}

int log_entry(const char* path, log_class entry_class, const char* text, log_stamp* stamp) {
    QV_TRY(log_open_entry(path, entry_class, stamp));
    // The text's result is the one returned, as closing after a failed write would only say
    // LOG_NO_OPEN_ENTRY.
    const int result = log_put_text(text);
    log_close_entry();
    return result;
}
