// What a process does with its own entry.
#include "base/status.h"
#include "common/process/table.h"

namespace qv::common {
namespace {

constexpr std::uint32_t seconds_to_be_entered = 5;

void notice_progress(const table_membership& self) {
    if (!self.own_entry || !self.on_progress)
        return;
    std::int32_t value = 0;
    {
        const semaphore_lock lock = self.table.lock();
        value = self.own_entry->progress;
        if (lock.status() != OS_OK || std::exchange(self.own_entry->last_progress, value) == value)
            return;
    }
    self.on_progress(value);
}

os_rc set_own_state(const table_membership& self, process_state state, const char* text) {
    const semaphore_lock lock = self.table.lock();
    if (lock.status() == OS_OK)
        process_set_state(self.own_entry, state, text);
    return lock.status();
}

// Returns only when the entry cannot be marked.
os_rc end_process(const table_membership& self, process_state state, const char* text) {
    if (self.own_entry)
        QV_TRY(set_own_state(self, state, text));
    OS_exit(state == PROCESS_FAILURE ? 1 : 0);
}

os_rc report_working(const table_membership& self, process_state state, const char* text) {
    {
        const semaphore_lock lock = self.table.lock();
        QV_TRY(lock.status());
        if (self.own_entry->state != PROCESS_SHUTDOWN_PENDING) {
            process_set_state(self.own_entry, state, text);
            return OS_OK;
        }
    }
    if (self.on_shutdown)
        self.on_shutdown();
    return end_process(self, PROCESS_ENDED, nullptr);
}

}  // namespace
}  // namespace qv::common

using namespace qv::common;

os_rc process_attach(os_shutdown_fn on_shutdown) {
    table_membership& self = membership();
    if (self.own_entry)
        return OS_OK;
    OS_sleep(seconds_to_be_entered);
    OS_set_shutdown_signal_handler(on_shutdown);
    self.on_shutdown = on_shutdown;
    QV_TRY(self.table.attach());

    const semaphore_lock lock = self.table.lock();
    QV_TRY(lock.status());
    for (process_entry& entry : self.table.entries()) {
        if (entry.pid == OS_get_my_pid()) {
            self.own_entry = &entry;
            process_set_state(&entry, PROCESS_INITIALIZING, "");
            break;
        }
    }
    return OS_OK;
}

int process_report_state(process_state state, const char* text) {
    const table_membership& self = membership();
    notice_progress(self);
    switch (state) {
    case PROCESS_ACTIVE:
    case PROCESS_IDLE: return self.own_entry ? report_working(self, state, text) : state;
    case PROCESS_SHUTTING_DOWN: return self.own_entry ? set_own_state(self, state, text) : state;
    case PROCESS_FAILURE:
    case PROCESS_ENDED: return end_process(self, state, text);
    default: return state;
    }
}

int process_set_progress_callback(int32_t value, process_progress_fn callback) {
    table_membership& self = membership();
    if (!self.own_entry)
        return 0;
    const semaphore_lock lock = self.table.lock();
    if (lock.status() != OS_OK)
        return 0;
    self.own_entry->progress = self.own_entry->last_progress = value;
    self.own_entry->progress_callback = callback != nullptr;
    self.on_progress = callback;
    return 1;
}
