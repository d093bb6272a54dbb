#pragma once

#include <string>

namespace qv::diskinstall {

// The one pass from the diskettes to the server, which ends with a banner of success or failure.
// `program` is how the program was started; a drive in it is where the diskettes are.
bool run(const std::string& program);

}  // namespace qv::diskinstall
