// The line that a failure in either storage engine leaves in the "Err" row of the trace history.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::objix {

// "<engine>:NB=<place> <text of code> <subject> <text>\n", cut to 297 characters and the line end.
// A code of 0 is left out. `subject` names the open file, as in " FILE=x", or is empty.
void write_trace_line(std::string_view engine, int place, std::int32_t code,
                      std::string_view subject, std::string_view text);

struct named_number {
    const char* name;
    long value;
};

// The text of a line that shows three numbers.
std::string numbers_text(named_number first, named_number second, named_number third);

}  // namespace qv::objix
