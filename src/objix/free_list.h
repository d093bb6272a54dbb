// Where containers come from and go to.
#pragma once

#include "objix/database.h"

namespace qv::objix {

// Whether that many can be had without the data file outgrowing its positions.
objix_error can_allocate(database& db, std::uint32_t count, bool& possible);

// An empty container: one from the free list, else a new one at the end of the file.
objix_error allocate_container(database& db, pinned_container& held);

objix_error free_container(database& db, pinned_container& held);

// Puts on the free list a container whose content is already wiped, as create() leaves it.
objix_error free_wiped_container(database& db, pinned_container& held);

}  // namespace qv::objix
