// The calls of the OS layer that qv_os does not export: the two programs link them directly.
#pragma once

#include <quillmarsh/os.h>

QV_BEGIN_C

// Registers a service that starts on demand, with the display name "Quillmarsh". `dependencies` is
// NULL or names followed by an empty one; a NULL account is the system's. No password is stored.
os_rc OS_create_service(const char* name, const char* program, const char* dependencies,
                        const char* account, const char* password);

// Changes those settings under the database lock; a NULL argument leaves its setting alone.
os_rc OS_change_service_config(const char* name, const char* program, const char* dependencies,
                               const char* account, const char* password);

// A running service goes when it has stopped.
os_rc OS_delete_service(const char* name);

// *exists is left alone on failure.
os_rc OS_service_exists(const char* name, int* exists);

// Sets what OS_get_my_computer_name answers from now on; more than 64 characters are refused.
os_rc OS_set_my_computer_name(const char* name);

// These two have no function on this platform.
void OS_set_phase_flag(int flag);
os_rc OS_copy_properties(const char* source, const char* target, uint32_t* status);

QV_END_C
