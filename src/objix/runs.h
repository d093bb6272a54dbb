// Spreading elements over as many containers as they need.
#pragma once

#include <vector>

#include "objix/database.h"

namespace qv::objix {

// The elements of one container, in key order; or one long record.
using run = std::span<const element>;

// Cuts runs from the front that fill two thirds of a container. Keys with one prefix stay together
// unless they fill a whole run, so that they never begin inside one container and go on in the
// next.
std::vector<run> cut_into_runs(const database& db, run elements);

// The containers that the runs take, with the chains of long records.
std::uint32_t containers_for(const geometry& sizes, std::span<const run> runs);

// Fills the empty container in `held` and the ram-key at `place`.
objix_error write_run(database& db, const cursor& place, pinned_container& held, run elements);

// The same for a new container, whose ram-key is inserted at `place`.
objix_error add_run(database& db, cursor& place, run elements);

}  // namespace qv::objix
