/*
 * Keeps the process-wide table of open sets and supplies the key, bitmap and record tools that the
 * set operations are built on. A handle is the index of a slot plus one, and a slot counts as open
 * while its db is not null. dcset_init has to succeed before a semaphore_turn can be held. An id
 * becomes a key in dcset_key_of, first_record or each_record reads the records, and member_of
 * turns a key back into an id.
 */
#include "dc/set/set_table.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include <quillmarsh/commo.h>

#include "objix/records.h"

namespace qv::dcset {
namespace {

set_state state;

constexpr const char* semaphore_name = "DCSET.SEM";
constexpr std::int32_t semaphore_seconds = 100;
constexpr std::uint32_t module_number = 1;

}  // namespace

set_state& sets() {
    return state;
}

set_slot* slot_of(dc_set_handle set) {
    if (set < 1 || set > DC_MAX_SETS)
        return nullptr;
    set_slot& slot = state.slots[std::size_t(set - 1)];
    return slot.db ? &slot : nullptr;
}

// The answer tells open_primary whether a database was closed, since only then is another open
// worth trying.
bool release_pool() {
    bool released = false;
    for (pooled_set& pooled : state.pool) {
        if (pooled.db) {
            OBJIX_close_last(pooled.db);
            released = true;
        }
        pooled = {};
    }
    return released;
}

objix_handle database_of(dc_set_handle set) {
    const set_slot* const slot = slot_of(set);
    return slot ? slot->db : nullptr;
}

// Both outcomes are remembered: after one failure to open the semaphore, later calls return false
// at once without trying again.
bool dcset_init() {
    if (state.initialised)
        return true;
    if (state.semaphore_failed)
        return false;
    const os_rc rc = OS_open_semaphore(semaphore_name, &state.semaphore);
    if (rc != OS_OK) {
        state.semaphore_failed = true;
        logged(56, rc);
        return false;
    }
    state.slots = {};
    state.initialised = true;
    return true;
}

dc_set_handle free_slot() {
    for (std::size_t at = 0; at < state.slots.size(); ++at)
        if (!state.slots[at].db)
            return dc_set_handle(at + 1);
    return 0;
}

// The request can fail, so callers have to ask held() before they go on; the destructor clears the
// semaphore only if it was obtained.
semaphore_turn::semaphore_turn()
    : held_(state.initialised &&
            OS_request_semaphore(state.semaphore, semaphore_seconds) == OS_OK) {}

semaphore_turn::~semaphore_turn() {
    if (held_)
        OS_clear_semaphore(state.semaphore);
}

// Process 4660 with handle 10 gives 1234_0a, which keeps processes and handles apart.
std::array<char, 24> segment_name_of(dc_set_handle set) {
    std::array<char, 24> name{};
    std::snprintf(name.data(), name.size(), "%x_%02x", unsigned(OS_get_my_pid()), unsigned(set));
    return name;
}

// The result does not depend on code, so callers can log and return in one statement.
dc_error logged(int number, std::int32_t code) {
    char text[40];
    std::snprintf(text, sizeof text, "DCSET: error nb %d", number);
    log_write(text, LOG_STATUS_CODE(code, module_number));
    return DC_ERR_INTERNAL;
}

// For bitmaps byte 2 of the id is cleared, so ids that differ only there, say with 5 and 200,
// share one record, and member_of puts the byte back from the bit number. For keyed values the
// value's bytes follow the id, so one id can be stored with several values.
member_key dcset_key_of(dc_set_type type, const dc_object_id& id, std::uint32_t value) {
    member_key key;
    key.size = std::uint32_t(std::clamp(id.length, 0, std::int32_t(DC_ID_SIZE)));
    std::memcpy(key.bytes.data(), id.bytes, key.size);
    if (kind_of(type) == DC_SET_BITMAP && key.size > 2)
        key.bytes[2] = 0;
    if (kind_of(type) == DC_SET_KEYED_VALUES) {
        std::memcpy(key.bytes.data() + key.size, &value, sizeof value);
        key.size += sizeof value;
    }
    return key;
}

dc_object_id member_of(byte_view key, int bit) {
    dc_object_id id{};
    id.length = std::int32_t(std::min<std::size_t>(key.size(), DC_ID_SIZE));
    std::memcpy(id.bytes, key.data(), std::size_t(id.length));
    if (bit >= 0 && id.length > 2)
        id.bytes[2] = std::uint8_t(bit);
    return id;
}

bitmap bitmap::of(byte_view data) {
    bitmap map;
    std::memcpy(map.words.data(), data.data(), std::min(data.size(), sizeof map.words));
    return map;
}

void bitmap::store(byte_span data) const {
    std::memcpy(data.data(), words.data(), std::min(data.size(), sizeof words));
}

bool bitmap::empty() const {
    for (const std::uint32_t word : words)
        if (word)
            return false;
    return true;
}

// Finds the first set bit at or after bit, or returns 256; bit may be 256 but not negative. From
// 37 it looks at word 1 shifted right by 5, and if nothing is left there, (37 | 31) + 1 goes on at
// 64.
int bitmap::next_set(int bit) const {
    for (; bit < 256; bit = (bit | 31) + 1) {
        const std::uint32_t rest = words[std::size_t(bit >> 5)] >> (bit & 31);
        if (rest)
            return bit + std::countr_zero(rest);
    }
    return 256;
}

int bitmap::count() const {
    int bits = 0;
    for (const std::uint32_t word : words)
        bits += std::popcount(word);
    return bits;
}

// The visitor returns false to stop the walk. Running out of records, also in an empty set, counts
// as success.
objix_error each_record(objix_handle db, record_visitor visit) {
    std::uint8_t buffer[DC_SET_BITMAP_SIZE + 8];
    const objix_error rc =
        objix::fetch(db, lowest_key, OBJIX_FETCH_GT, buffer,
                     [&](byte_view key, byte_span data) { return visit(key, data); });
    return rc == OBJIX_ERR_NOT_FOUND ? OBJIX_OK : rc;
}

// Copies one record out of the local buffer, so found stays usable after the fetch. A record that
// does not exist gives OBJIX_OK with is_found false, so callers have to test both.
objix_error first_record(objix_handle db, byte_view key, objix_fetch_operation operation,
                         record_copy& found, bool& is_found) {
    is_found = false;
    std::uint8_t buffer[DC_SET_BITMAP_SIZE + 8];
    const objix_error rc =
        objix::fetch(db, key, operation, buffer, [&](byte_view stored, byte_span data) {
            found.key_size = std::uint32_t(std::min(stored.size(), found.key.size()));
            std::memcpy(found.key.data(), stored.data(), found.key_size);
            found.data_size = std::uint32_t(std::min(data.size(), found.data.size()));
            std::memcpy(found.data.data(), data.data(), found.data_size);
            is_found = true;
            return false;
        });
    return rc == OBJIX_ERR_NOT_FOUND ? OBJIX_OK : rc;
}

}  // namespace qv::dcset
