/*
 * Hands out and takes back containers through a linked list whose head is in the shared state and
 * whose links are in the container headers. The container freed last is reused first, and the file
 * grows when the list is empty. A caller that needs several containers can ask can_allocate()
 * beforehand, which reserves nothing.
 */
#include "objix/free_list.h"

#include "base/status.h"

namespace qv::objix {
namespace {

objix_error read_free(database& db, std::uint32_t number, pinned_container& held) {
    QV_TRY(db.cache.read(number, held));
    // The one pin must be the caller's own; a second means that somebody still uses a container
    // listed as free.
    if (held.type() != container_type::free || held.head().pins != 1)
        return db.fail(site::free_list, OBJIX_ERR_CONTAINER_TYPE, number);
    return OBJIX_OK;
}

}  // namespace

objix_error can_allocate(database& db, std::uint32_t count, bool& possible) {
    std::uint32_t found = db.sizes.most_containers - db.state->container_count;
    pinned_container held;
    // Stops as soon as enough are found, so a long list is not read to its end.
    for (std::uint32_t next = db.state->free_containers; found < count && next != 0; ++found) {
        QV_TRY(read_free(db, next, held));
        next = held.head().next;
    }
    possible = found >= count;
    return OBJIX_OK;
}

objix_error allocate_container(database& db, pinned_container& held) {
    shared_state& state = *db.state;
    if (state.free_containers != 0) {
        QV_TRY(read_free(db, state.free_containers, held));
        state.free_containers = held.head().next;
        held.wipe();
    } else if (state.container_count < db.sizes.most_containers) {
        // The count goes up first because the cache refuses numbers above it.
        QV_TRY(db.cache.create(++state.container_count, held));
    } else {
        return db.fail(site::file_limit, OS_ERR_DISK_FULL);
    }
    held.head().used_end = db.sizes.area_start;
    return OBJIX_OK;
}

objix_error free_container(database& db, pinned_container& held) {
    held.wipe();
    return free_wiped_container(db, held);
}

objix_error free_wiped_container(database& db, pinned_container& held) {
    held.head().next = std::exchange(db.state->free_containers, held.number());
    return db.cache.write(held, container_type::free);
}

}  // namespace qv::objix
