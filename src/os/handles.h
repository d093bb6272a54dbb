// The process's table of the objects behind os_handle values.
#pragma once

#include <deque>
#include <variant>

#include <quillmarsh/os.h>

#include "platform/directory.h"
#include "platform/event.h"
#include "platform/file.h"
#include "platform/serial_port.h"

namespace qv::os {

// The entries that a directory search has yet to look at.
using search = std::deque<platform::entry>;

using object = std::variant<platform::file, platform::event, platform::serial_port, search>;

os_rc add_handle(object opened, os_handle& handle);
void remove_handle(os_handle handle);
object* object_behind(os_handle handle);

// Null unless the handle is open and of that kind.
template <typename Kind>
Kind* behind(os_handle handle) {
    return std::get_if<Kind>(object_behind(handle));
}

// Applies a call to the object behind a handle.
template <typename Kind, typename Call>
os_rc with(os_handle handle, Call call) {
    Kind* const found = behind<Kind>(handle);
    return found ? os_rc(call(*found)) : OS_ERR_INVALID_HANDLE;
}

// The handle is gone afterwards, even when closing its object reports a failure.
template <typename Kind>
os_rc close_handle(os_handle handle) {
    return with<Kind>(handle, [handle]([[maybe_unused]] Kind& opened) {
        os_rc rc = OS_OK;
        if constexpr (requires { opened.close(); })
            rc = opened.close();
        remove_handle(handle);
        return rc;
    });
}

}  // namespace qv::os
