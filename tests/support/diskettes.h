// The sample diskettes of media/, in a machine's drive A:.
#pragma once

#include "support/machine.h"

namespace qv::test {

// In place of whatever is on A:, one diskette (1 to 4) or the contents of all.
void insert_diskette(int number, const machine& into = this_machine());
void insert_all_diskettes(const machine& into = this_machine());

// Runs the real diskinstall from them, which leaves the suite in C:\qv and on the system's path.
// Throws when that fails.
void install_from_diskettes(const machine& on = this_machine());

}  // namespace qv::test
