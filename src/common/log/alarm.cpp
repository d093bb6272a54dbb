// Adding to and removing from the alarmer's table.
#include <algorithm>
#include <atomic>

#include "base/status.h"
#include "base/text.h"
#include "common/log/alarm_format.h"
#include "common/process/shared_table.h"

namespace qv::common {
namespace {

constexpr const char* table_name = "alarm";
constexpr std::int32_t lock_seconds = 2;

// Joins the semaphore that guards the table to the segment that holds it. The entries are touched
// only under a semaphore_lock, after alarm_attach() has succeeded.
struct alarm_table {
    os_handle semaphore = OS_NO_HANDLE;
    shared_slots<alarm_entry> segment;

    std::span<alarm_entry> entries() const { return segment.slots(alarm_table_slots); }
};

alarm_table& table() {
    // Never destroyed: a process may log on its way out.
    static auto* const state = new alarm_table;
    return *state;
}

// The view points into `record`, which must outlive it. Every text alarm gives the empty key, so
// to alarm_clear_like() any two of them are alike and a new one replaces the old.
std::string_view key_of(const alarm_record& record) {
    if (record.type == ALARM_TYPE_TEXT)
        return {};
    return field_text(
        bytes_text(bytes_of(record).subspan(alarm_key_offsets[record.type], ALARM_KEY_LENGTH)));
}

// The used flag is cleared first and set last: a process that ends half-way, and whose lock the
// next one takes over, leaves no entry in use that is not whole.
void free_entry(alarm_entry& entry) {
    entry.used = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    entry = {};
}

void fill_entry(alarm_entry& entry, const alarm_record& record, std::string_view sender) {
    alarm_entry filled{.record = record};
    set_field(filled.sender, sender);
    entry = filled;
    // Copying `filled` has stored used = 0; the fence keeps the compiler from moving the flag's
    // store ahead of the copy.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    entry.used = 1;
}

void alarm_clear_like(const alarm_record& record) {
    for (alarm_entry& entry : table().entries()) {
        const alarm_record older = entry.record;
        if (entry.used != 0 && older.type == record.type && key_of(older) == key_of(record))
            free_entry(entry);
    }
}

int enter(const alarm_record& record, std::string_view sender) {
    const semaphore_lock lock(table().semaphore, lock_seconds);
    if (lock.status() != OS_OK)
        return ALARM_TABLE_BUSY;
    // Clearing first lets a repeated alarm into a full table: with all 200 slots used, the same
    // type and key frees one, while a new key gets ALARM_TABLE_FULL.
    alarm_clear_like(record);
    for (alarm_entry& entry : table().entries()) {
        if (entry.used == 0) {
            fill_entry(entry, record, sender);
            return OS_OK;
        }
    }
    return ALARM_TABLE_FULL;
}

}  // namespace
}  // namespace qv::common

using namespace qv;
using namespace qv::common;

os_rc alarm_attach() {
    alarm_table& alarms = table();
    // The segment is attached last, so having it means the event and the semaphore are open too.
    // After a failure the next call tries again and keeps a semaphore already opened.
    if (alarms.segment)
        return OS_OK;
    QV_TRY(server_event_open(SERVER_EVENT_ALARMER));
    if (alarms.semaphore == OS_NO_HANDLE &&
        OS_open_semaphore(table_name, &alarms.semaphore) != OS_OK)
        return OS_FAILED;
    return alarms.segment.attach(table_name) ? OS_OK : OS_FAILED;
}

int alarm_add(const alarm_record* record, const char* sender) {
    if (!sender || (record->type != ALARM_TYPE_TEXT && !*sender))
        return OS_OK;
    // The type indexes alarm_key_offsets in key_of(), so it is checked before enter().
    if (record->type > ALARM_TYPE_LAST)
        return ALARM_BAD_TYPE;
    if (alarm_attach() != OS_OK)
        return ALARM_NO_TABLE;
    QV_TRY(enter(*record, sender));
    return server_event_set(SERVER_EVENT_ALARMER);
}

os_rc alarm_remove(int type, const char* sender) {
    const std::string_view key = text_or_empty(sender).substr(0, ALARM_KEY_LENGTH);
    if (key.empty())
        return OS_OK;
    QV_TRY(alarm_attach());
    const semaphore_lock lock(table().semaphore, lock_seconds);
    QV_TRY(lock.status());
    // Frees every match, not just the first. A freed entry has an empty sender and `key` is not
    // empty, so `used` needs no test.
    for (alarm_entry& entry : table().entries())
        if (entry.record.type == type &&
            field_text(entry.sender).substr(0, ALARM_KEY_LENGTH) == key)
            free_entry(entry);
    return OS_OK;
}

int log_raise_alarm(const char* text) {
    alarm_record record{.type = ALARM_TYPE_TEXT};
    OS_get_my_computer_name(record.computer_name);
    set_field(record.text, text_or_empty(text));
    return alarm_add(&record, "");
}
