// Sharing modes. Each opener marks what it does and what it denies with locks on bytes far beyond
// the end of the file. They belong to the open file, so they hold between the handles of one
// process too, and the host drops them with a killed holder.
#pragma once

#include "platform/file.h"

namespace qv::platform {

// Tests the mode against the other openers' and marks it, as one step.
os_rc claim_sharing(const descriptor& opened, rights access, rights share);

// Succeeds when no opener denies any of `access`.
os_rc check_not_denied(const std::string& host_path, rights access);

// Succeeds when nobody has the file open; nobody can open it until `guard` is closed.
os_rc hold_unopened(const std::string& host_path, descriptor& guard);

}  // namespace qv::platform
