/*
 * Joins the parts of a failure into one trace line for the log, and formats three name and number
 * pairs as text.
 */
#include "objix/trace_line.h"

#include <quillmarsh/commo.h>

#include "base/text.h"

namespace qv::objix {

void write_trace_line(std::string_view engine, int place, std::int32_t code,
                      std::string_view subject, std::string_view text) {
    constexpr std::size_t longest_line = 297;

    std::string line = std::string(engine) + format(":NB=%d ", place);
    if (char buffer[ERROR_TEXT_SIZE]; code != 0)
        line.append(database_error_text(code, buffer)).append(" ");
    line.append(subject).append(" ").append(text);
    // The cut comes before the line end is added, so a line of 400 characters still ends in a line
    // break, at 298 characters in all.
    if (line.size() > longest_line)
        line.resize(longest_line);
    line += '\n';
    log_trace(LOG_TRACE_ERROR, line.c_str());
}

std::string numbers_text(named_number first, named_number second, named_number third) {
    return format(" %s %ld %s %ld %s %ld ", first.name, first.value, second.name, second.value,
                  third.name, third.value);
}

}  // namespace qv::objix
