// What any program may do with the table, attaching it only for the call.
#include <algorithm>

#include "base/function_ref.h"
#include "base/status.h"
#include "base/text.h"
#include "common/process/table.h"

namespace qv::common {
namespace {

// Segments of process ids, kept by the processes that run commands for other computers.
struct command_segment {
    const char* name;
    std::size_t slots;
    process_type type;
};

constexpr command_segment command_segments[] = {
    {"netbcmd", 1, PROCESS_NETBCMD},
    {"remcmd", 10, PROCESS_REMCMD},
};

// Hands over the entries in use among the first `most`, under the lock. No table is no failure.
os_rc for_each_entry(function_ref<void(process_entry&)> visit,
                     std::size_t most = std::dynamic_extent) {
    process_table table;
    if (const os_rc rc = table.attach(); rc != OS_OK)
        return rc == OS_FAILED ? OS_OK : rc;
    const semaphore_lock lock = table.lock();
    QV_TRY(lock.status());
    const std::span<process_entry> entries = table.entries();
    for (process_entry& entry : entries.first(std::min(most, entries.size())))
        if (in_use(entry))
            visit(entry);
    return OS_OK;
}

process_list_item item_of(const process_entry& entry) {
    const bool dead = entry.state != PROCESS_ENDED && entry.pid != 0 && is_gone(entry.pid);
    process_list_item item{entry.type, dead ? PROCESS_FAILURE : entry.state, entry.state_time};
    set_field(item.state_text, field_text(entry.state_text));
    return item;
}

}  // namespace
}  // namespace qv::common

using namespace qv::common;

os_rc process_for_each(void (*visit)(process_entry*)) {
    return for_each_entry([&](process_entry& entry) { visit(&entry); });
}

os_rc process_list(process_list_item* items, int32_t count, int32_t* listed) {
    *listed = 0;
    const auto add = [&](const process_entry& entry) {
        if (*listed < count)
            items[(*listed)++] = item_of(entry);
    };
    QV_TRY(for_each_entry(add, std::max(count, 0)));

    for (const command_segment& segment : command_segments) {
        shared_slots<os_pid> pids;
        pids.attach(segment.name);
        for (const os_pid pid : pids.slots(segment.slots)) {
            process_entry entry{.pid = pid, .type = segment.type};
            process_set_state(&entry, PROCESS_STARTED, "");
            if (pid != 0)
                add(entry);
        }
    }
    return OS_OK;
}

int process_any_listed() {
    process_list_item item;
    std::int32_t listed = 0;
    return process_list(&item, 1, &listed) == OS_OK && listed > 0;
}

int process_set_progress(os_pid pid, int32_t value) {
    bool set = false;
    for_each_entry([&](process_entry& entry) {
        if (!set && entry.pid == pid && entry.progress_callback != 0) {
            entry.progress = value;
            set = true;
        }
    });
    return set;
}
