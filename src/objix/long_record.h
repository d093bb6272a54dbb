// A record that does not fit into an empty container has one to itself, and runs on through a chain
// of continuation containers.
#pragma once

#include "objix/database.h"

namespace qv::objix {

// Those that a record takes; 0 when its key leaves no room for data.
std::uint32_t containers_for(const geometry& sizes, const element& record);

// Reads the containers of a record one at a time, so that many readers can share a small cache.
// `held` has the first and is left with the last; record.key moves to the database's key buffer.
objix_error gather_long_record(database& db, pinned_container& held, element& record,
                               std::uint8_t* data);

// Writes the data that `first` had no room for, and links it to that container.
objix_error write_chain(database& db, pinned_container& first, byte_view key, byte_view rest);

objix_error free_chain(database& db, std::uint32_t first_continuation);

}  // namespace qv::objix
