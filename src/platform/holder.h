// Who holds something that processes share, in one word that a later process with the same id
// does not wear.
#pragma once

#include <cstdint>

namespace qv::platform {

// The process id in the low 22 bits (the host's most), and the low 10 bits of its start time.
// 0 stands for nobody in particular: a holder that cannot be taken over.
using holder = std::uint32_t;

inline constexpr holder nobody = 0;

// This process's.
holder own_holder();

// True when the process that the word names has ended, even if it is not yet collected, or when
// its id now belongs to a process that started later.
bool is_gone(holder who);

}  // namespace qv::platform
