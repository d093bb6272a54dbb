// The process's open stores, and the way from a handle to one of them.
#pragma once

#include <memory>
#include <new>

#include "base/status.h"
#include "objst/transaction.h"

// What an objst_handle points to.
struct objst_store {
    static constexpr std::uint32_t open_magic = 0x49ac0819;

    std::uint32_t magic = open_magic;
    qv::objst::store store;
    qv::objst::transaction transaction{store};
};

namespace qv::objst {

objst_handle make_handle(std::unique_ptr<objst_store> opened);
std::unique_ptr<objst_store> end_handle(objst_handle handle);

// The engine's allocations less its releases. A handle owns all that is allocated for it, and
// counts as one.
std::size_t allocations_held();

objst_error check_handle(objst_handle handle);

// The edge of the library, where running out of memory becomes a status.
template <typename Call>
objst_error within_memory(Call call) {
    try {
        return call();
    } catch (const std::bad_alloc&) {
        return OBJST_ERR_NO_MEMORY;
    }
}

// Makes the call if the handle is open and its store is not broken.
template <typename Call>
objst_error if_usable(objst_handle handle, Call call) {
    return within_memory([&]() -> objst_error {
        QV_TRY(check_handle(handle));
        if (handle->store.is_broken())
            return handle->store.trace.fail(site::broken, OBJST_ERR_CORRUPT);
        return call();
    });
}

}  // namespace qv::objst
