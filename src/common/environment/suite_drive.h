// Finding the suite's drive from the search path.
#pragma once

#include <optional>
#include <string>

namespace qv::common {

// Looks for the suite directory in PATH and, when it is there, puts its letter into `drive` ("C:").
// With `ask`, the administrator may then change the drive. 0, input_escaped, or qv_twice_in_path
// after a warning.
inline constexpr int qv_twice_in_path = 1;
int check_qv_in_path(std::string& drive, bool& found, bool ask);

// The letter that it last found.
std::optional<char> server_software_drive();

void warn_qv_twice_in_path();

}  // namespace qv::common
