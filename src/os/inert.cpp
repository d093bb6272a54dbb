// Calls that have no function on this platform. They are here so that programs written against the
// library's whole interface link and run.
#include <quillmarsh/os.h>

#include "os/program_calls.h"

void COMM_set_forever_timeouts() {}
void COMM_init_module() {}
void COMM_set_trace() {}
void COMM_close_module() {}
void COMM_init() {}
void COMM_reset() {}
void _heapcln() {}
void _heapstat() {}
void _heap_set_trace() {}
void OS_set_phase_flag(int) {}

int COMM_wait_connect() {
    return 0;
}

int COMM_connect() {
    return 0;
}

int COMM_read() {
    return 0;
}

int COMM_write() {
    return 0;
}

int COMM_close() {
    return 0;
}

int COMM_get_used_buffers() {
    return 0;
}

int OS_check_fax_card_status() {
    return 0;
}

int OS_set_fax_card_status() {
    return 0;
}

int _heapchk() {
    return OS_HEAP_IN_ORDER;
}

os_rc OS_dup_file_handle() {
    return OS_OK;
}

os_rc OS_label_disk(const char*, const char*) {
    return OS_OK;
}

os_rc OS_copy_properties(const char*, const char*, uint32_t*) {
    return OS_OK;
}
