#pragma once

#include <string_view>

#include <quillmarsh/os_error.h>

namespace qv::platform {

// The system's sentence for an error number, with its full stop; empty when it has none.
std::string_view error_message(os_rc error);

}  // namespace qv::platform
