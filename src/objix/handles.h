// The process's open databases, and the way from a handle to one of them.
#pragma once

#include <memory>
#include <new>
#include <vector>

#include "base/status.h"
#include "objix/database.h"

namespace qv::objix {

// Those that are open, in the order of their opening.
const std::vector<database*>& open_databases();

// There must be fewer than OBJIX_MAX_OPENS.
objix_handle make_handle(std::unique_ptr<database> db);
std::unique_ptr<database> end_handle(objix_handle handle);

// The database of a handle that is open and not inside a user function.
objix_error resolve(objix_handle handle, database*& db);

// The same, unless it needs recovery.
inline objix_error resolve_usable(objix_handle handle, database*& db) {
    QV_TRY(resolve(handle, db));
    if (db->state->recovery_needed.load(std::memory_order_relaxed))
        return db->fail(site::handle, OBJIX_ERR_RECOVERY_NEEDED);
    return OBJIX_OK;
}

// The edge of the library, where running out of memory becomes a status.
template <typename Call>
objix_error within_memory(Call call) {
    try {
        return call();
    } catch (const std::bad_alloc&) {
        return OBJIX_ERR_NO_MEMORY;
    }
}

template <typename Call>
objix_error with_database(objix_handle handle, Call call) {
    return within_memory([&]() -> objix_error {
        database* db = nullptr;
        QV_TRY(resolve_usable(handle, db));
        return call(*db);
    });
}

}  // namespace qv::objix
