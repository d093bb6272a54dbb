#pragma once

#include <string>

#include <quillmarsh/os.h>

namespace qv::os {

// Tells a callback, if there is one, of a step that concerns one or two paths.
inline int tell(os_notify_fn notify, bool failed, int kind, const std::string& first,
                const char* second = nullptr) {
    const char* const names[] = {first.c_str(), second, nullptr};
    return notify ? notify(failed, 0, kind, names) : OS_ANSWER_STOP;
}

}  // namespace qv::os
