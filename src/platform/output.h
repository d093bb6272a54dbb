// The process's standard output.
#pragma once

#include <string_view>

namespace qv::platform {

// Writes at once, without a buffer.
void write_output(std::string_view text);

// Has `sink` take all that is written from now on, as the console does; null ends that.
void redirect_output(void (*sink)(std::string_view));

}  // namespace qv::platform
