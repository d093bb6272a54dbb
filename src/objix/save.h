#pragma once

#include "objix/database.h"

namespace qv::objix {

// Makes the two files agree: the containers and the segment file reach the disk, and then the
// header says saved. A temporary database has nothing to save.
objix_error save(database& db);

}  // namespace qv::objix
