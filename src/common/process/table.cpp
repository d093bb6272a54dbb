#include "common/process/table.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "base/status.h"
#include "base/text.h"

namespace qv::common {
namespace {

constexpr const char* table_name = "process";
constexpr std::int32_t most_entries =
    std::numeric_limits<std::int32_t>::max() / sizeof(process_entry);

bool enter(const process_table& table, const process_entry& entry) {
    const semaphore_lock lock = table.lock();
    const std::span<process_entry> entries = table.entries();
    const auto slot = std::find_if_not(entries.begin(), entries.end(), in_use);
    if (lock.status() != OS_OK || slot == entries.end())
        return false;

    // The state comes last: a process that ends half-way, and whose lock the next one takes over,
    // leaves the slot free.
    process_entry filled = entry;
    filled.state = PROCESS_NO_PROCESS;
    *slot = filled;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot->state = entry.state;
    return true;
}

}  // namespace

os_rc process_table::create(std::int32_t entries) {
    if (entries < 1 || entries > most_entries)
        return OS_FAILED;
    QV_TRY(OS_open_semaphore(table_name, &semaphore_));
    if (!segment_.create(table_name, entries + 1)) {
        close_semaphore();
        return OS_FAILED;
    }
    segment_.slots()[entries].state = PROCESS_END_OF_TABLE;
    return OS_OK;
}

os_rc process_table::attach() {
    if (!segment_ && !segment_.attach(table_name))
        return OS_FAILED;
    return attached() ? OS_OK : OS_open_semaphore(table_name, &semaphore_);
}

std::span<process_entry> process_table::entries() const {
    const std::span<process_entry> slots = segment_.slots();
    return {slots.begin(), std::find_if(slots.begin(), slots.end(), [](const process_entry& slot) {
                return slot.state == PROCESS_END_OF_TABLE;
            })};
}

std::span<process_entry> process_table::started_entries() const {
    const std::span<process_entry> all = entries();
    return all.empty() ? all : all.subspan(1);
}

void process_table::close_semaphore() {
    if (semaphore_ != OS_NO_HANDLE)
        OS_close_semaphore(std::exchange(semaphore_, OS_NO_HANDLE));
}

table_membership& membership() {
    // Never destroyed: a shutdown callback may report while the main thread exits.
    static auto* const state = new table_membership;
    return *state;
}

}  // namespace qv::common

using namespace qv;
using namespace qv::common;

os_rc process_table_create(int32_t entries) {
    table_membership& self = membership();
    if (self.table.attached())
        return OS_OK;
    QV_TRY(self.table.create(entries));
    QV_TRY(create_new_entry(OS_get_my_pid(), PROCESS_INITIALIZING, "qvstart.exe", "",
                            OS_PRIORITY_IDLE, PROCESS_QVSTART));
    self.own_entry = &self.table.entries().front();
    return OS_OK;
}

int process_table_exists() {
    return shared_slots<process_entry>().attach(table_name);
}

os_rc create_new_entry(os_pid pid, process_state state, const char* program, const char* arguments,
                       int32_t exec_option, process_type type) {
    process_table& table = membership().table;
    if (table.attach() != OS_OK) {
        log_entry(nullptr, LOG_CLASS_ERROR,
                  format("QVPROCESS: create_new_entry, process_table = %d.", 0).c_str(), nullptr);
        return OS_FAILED;
    }

    process_entry entry{.pid = pid, .type = type, .exec_option = exec_option};
    set_field(entry.program, text_or_empty(program));
    set_field(entry.arguments, text_or_empty(arguments));
    process_set_state(&entry, state, "");
    if (enter(table, entry))
        return OS_OK;
    log_entry(nullptr, LOG_CLASS_ERROR, "QVPROCESS: create_new_entry: no free entries.", nullptr);
    return OS_FAILED;
}

void process_set_state(process_entry* entry, process_state state, const char* text) {
    entry->state = state;
    OS_get_exact_datetime(&entry->state_time);
    if (text)
        set_field(entry->state_text, text);
}
