// The shared process table, and this process's place in it.
#pragma once

#include <cstddef>

#include <quillmarsh/commo.h>

#include "common/process/shared_table.h"

namespace qv::common {

static_assert(sizeof(process_entry) == 476 && offsetof(process_entry, type) == 420 &&
              offsetof(process_entry, last_progress) == 464);

// One attachment to the table.
class process_table {
public:
    ~process_table() { close_semaphore(); }

    // OS_FAILED when there is a table already, and when there is none.
    os_rc create(std::int32_t entries);
    os_rc attach();

    bool attached() const { return segment_ && semaphore_ != OS_NO_HANDLE; }
    semaphore_lock lock() const { return {semaphore_, OS_WAIT_FOREVER}; }

    // The slots before the end marker, and those of them that follow the starter's.
    std::span<process_entry> entries() const;
    std::span<process_entry> started_entries() const;

private:
    void close_semaphore();

    shared_slots<process_entry> segment_;
    os_handle semaphore_ = OS_NO_HANDLE;
};

struct table_membership {
    process_table table;
    process_entry* own_entry = nullptr;
    os_shutdown_fn on_shutdown = nullptr;
    process_progress_fn on_progress = nullptr;
    process_type default_type = PROCESS_QVSTART;
};

table_membership& membership();

inline bool in_use(const process_entry& entry) {
    return entry.state != PROCESS_NO_PROCESS;
}

inline bool is_gone(os_pid pid) {
    return OS_check_process(pid) != OS_OK;
}

}  // namespace qv::common
