// Picking entries out of a log, for display.
#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "base/text.h"
#include "common/log/log_file.h"
#include "platform/text_file.h"

namespace qv::common {
namespace {

constexpr std::size_t longest_name = 30;
constexpr std::size_t longest_piece = 257;
constexpr std::size_t separator_dashes = 74;

// In "#gw# ERROR" the second mark is at 3, so the name is the 2 characters from 1 and the class
// starts at 5, past the mark and a space. A line without a second mark never matches.
bool header_matches(process_type type, log_class entry_class, std::string_view line) {
    const std::size_t name_end = line.find(log_header_mark, 1);
    if (!line.starts_with(log_header_mark) || name_end == line.npos)
        return false;
    const std::string_view name = line.substr(1, std::min(name_end - 1, longest_name));
    if (type != PROCESS_ANY_TYPE && name != process_type_name(type, nullptr, 0))
        return false;

    // Without the min, a header that ends at its second mark would make substr throw.
    const std::string_view rest = line.substr(std::min(name_end + 2, line.size()), longest_name);
    // Unsigned, so that bytes from 0x80 up don't count as less than '!' and end the word.
    const auto word_end =
        std::find_if(rest.begin(), rest.end(), [](unsigned char c) { return c < '!'; });
    return entry_class == LOG_CLASS_ANY ||
           std::string_view(rest.begin(), word_end) == log_class_name(entry_class);
}

// The caller's output function, until it refuses something.
class listener {
public:
    explicit listener(log_output_fn output) : output_(output) {}

    std::optional<int> refusal() const { return refusal_; }

    // Hands over at most 257 bytes a call: 600 bytes go as 257, 257 and 86. After a refusal it
    // does nothing, so its callers need no check.
    void put(std::string_view text) {
        while (!text.empty() && !refusal_) {
            const std::string piece(text.substr(0, longest_piece));
            text.remove_prefix(piece.size());
            // Taking fewer bytes than offered is the refusal; ssize keeps the comparison signed,
            // so a negative answer counts too.
            if (const int taken = output_(piece.c_str(), int(piece.size()));
                taken < std::ssize(piece))
                refusal_ = taken;
        }
    }

private:
    log_output_fn output_;
    std::optional<int> refusal_;
};

void put_matching(std::string_view log, process_type type, log_class entry_class, listener& out) {
    const std::string separator = std::string(separator_dashes, '-') + '\n';
    // Holds from one header to the next, so body lines share their header's fate; lines before the
    // first header are dropped.
    bool wanted = false;
    for (const std::string_view line : platform::lines_of(log)) {
        const bool is_header = line.starts_with(log_header_mark);
        // The fax boxes' entries belong with the fax gateway's.
        if (is_header)
            wanted = header_matches(type, entry_class, line) ||
                     (type == PROCESS_FAXGW && header_matches(PROCESS_DUNVIK, entry_class, line));
        if (!wanted)
            continue;
        if (is_header) {
            std::string header(line);
            // The second mark is there, as `wanted` on a header means header_matches() found it.
            header[header.find(log_header_mark, 1)] = ' ';
            out.put(separator);
            out.put(header.erase(0, 1));
        } else {
            out.put("  ");
            out.put(line);
        }
    }
}

int read_log(const char* path, int type, log_class entry_class, listener out, int& status) {
    std::string log;
    if (const os_rc rc = platform::read_whole_file(path, log); rc != OS_OK) {
        status = platform::is_missing_file(rc) ? OS_ERR_FILE_NOT_FOUND : OS_FAILED;
        // A verbatim read of a log that can't be read still ends as done, with no output; only
        // `status` tells.
        return type == LOG_READ_VERBATIM ? LOG_READ_DONE : LOG_READ_FAILED;
    }
    if (type == LOG_READ_VERBATIM)
        for (const std::string_view line : platform::lines_of(log))
            out.put(line);
    else
        put_matching(log, type, entry_class, out);
    status = out.refusal().value_or(OS_OK);
    return out.refusal() ? LOG_READ_REFUSED : LOG_READ_DONE;
}

}  // namespace
}  // namespace qv::common

using namespace qv::common;

int log_header_matches(int type, log_class entry_class, char* line) {
    // Matched first, because the loop blanks the marks that header_matches() looks for. The
    // caller's line changes even without a match.
    const bool matches = header_matches(type, entry_class, line);
    for (int marks = 0; marks < 2; ++marks)
        if (char* mark = std::strchr(line, log_header_mark))
            *mark = ' ';
    return matches;
}

int log_read(const char* path, int type, log_class entry_class, log_output_fn output, int* status) {
    // Running out of memory becomes a status instead of an exception in the caller.
    try {
        return read_log(log_path(path), type, entry_class, listener(output), *status);
    } catch (const std::bad_alloc&) {
        *status = OS_ERR_NO_MEMORY;
        return LOG_READ_FAILED;
    }
}
