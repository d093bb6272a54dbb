// The suite's run-time library: plug-in loading and the clock of the transports' time-outs.
#pragma once

#include <cstdint>

#include <quillmarsh/os_error.h>

QV_BEGIN_C

using ry_library = void*;
using ry_function = void (*)();

// Loads <name>.DLL, in any case, from the program's own directory or the machine's PATH. A name
// that is more than a file name is refused.
os_rc RyLoadDLL(const char* name, ry_library* library);

// OS_ERR_FUNCTION_NOT_FOUND, with a null *function, when the library lacks it.
os_rc RyLoadDLLFunction(ry_library library, const char* name, ry_function* function);

os_rc RyFreeDLL(ry_library library);

// Whole seconds of platform::ticks().
std::uint32_t rytime();

QV_END_C
