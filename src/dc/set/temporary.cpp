// Temporary sets: private databases below "tq", which go when they are closed.
#include <cstdio>

#include "base/status.h"
#include "dc/set/set_table.h"
#include "objix/handles.h"
#include "platform/directory.h"

namespace qv::dcset {
namespace {

constexpr const char* queue_directory = "tq/";
constexpr std::int32_t default_most_keys = 10000000;
constexpr std::int32_t default_expected_keys = 500000;
constexpr std::int32_t default_memory = 30000;

// Record limits of one set type in bytes, which dcset_create_temp copies into the parameters of a
// new database.
struct shape {
    std::int32_t ramkey_length, minlen_of_keys, maxlen_of_keys, minlen_of_data, maxlen_of_data;
};

// A keyed value set needs 20 key bytes, because its key is the 16 id bytes followed by a four-byte
// value; the other kinds stop at 16. A bitmap record carries a whole bitmap as data, a value
// record up to four bytes.
shape shape_of(dc_set_type type) {
    switch (kind_of(type)) {
    case DC_SET_BITMAP: return {16, 6, 16, 1, DC_SET_BITMAP_SIZE};
    case DC_SET_KEYED_VALUES: return {20, 6, 20, 1, 1};
    default: return {16, 6, 16, 1, 4};
    }
}

// The sets hold ids and values from the databases, so their folder is for its owner alone.
void make_queue_directory() {
    if (!sets().queue_directory_made)
        platform::create_directory("tq", true);
    sets().queue_directory_made = true;
}

// A set's files are numbered like the slots, but a set that moved to another slot keeps its
// number, so a new one takes a number that no open set has.
std::int32_t free_file_number() {
    // Pooled databases count too, since they are still open under their old file names. With 1 and
    // 3 held by slots and 2 by the pool, the answer is 4.
    for (std::int32_t number = 1; number <= DC_MAX_SETS; ++number) {
        bool taken = false;
        for (const set_slot& slot : sets().slots)
            taken = taken || (slot.db && !slot.named && slot.file_number == number);
        for (const pooled_set& pooled : sets().pool)
            taken = taken || (pooled.db && pooled.file_number == number);
        if (!taken)
            return number;
    }
    return 0;
}

// Whether the cache of a temporary database has overflowed into its file, which stays until the
// database is closed.
bool has_file(objix_handle db) {
    // Starts as true, so that a database the callback never reaches counts as having a file and is
    // closed rather than pooled.
    bool created = true;
    objix::with_database(db, [&](objix::database& open) {
        created = open.state->temporary_file_created != 0;
        return OBJIX_OK;
    });
    return created;
}

// Moves a waiting database of the same kind into the slot and empties its pool place, so that it
// has one owner. The set keeps the file number under which the database was opened and can be
// pooled again when deleted.
bool take_pooled(dc_set_handle set, dc_set_type type) {
    for (pooled_set& pooled : sets().pool) {
        if (pooled.db && kind_of(pooled.type) == kind_of(type)) {
            sets().slots[std::size_t(set - 1)] = {pooled.db,          type, false, false,
                                                  pooled.file_number, true};
            pooled = {};
            return true;
        }
    }
    return false;
}

// Keeps the database of a set that is deleted, if it can serve again.
bool pool(const set_slot& slot) {
    // Only sets from create_reusable qualify: one with other sizes, or a copy, would pass its own
    // parameters on to a caller who asked for the default.
    if (!slot.reusable)
        return false;
    for (pooled_set& pooled : sets().pool) {
        if (pooled.db)
            continue;
        // Either failure makes dc_set_delete close the database instead. Clearing comes before
        // pooling, so take_pooled can hand the database out without emptying it.
        if (has_file(slot.db) || OBJIX_clear(slot.db) != OBJIX_OK)
            return false;
        pooled = {slot.db, slot.type, slot.file_number};
        return true;
    }
    return false;
}

// Opens the set in the slot with those parameters.
dc_error open_in(dc_set_handle set, dc_set_type type, const objix_parameters& p,
                 std::int32_t* memory_size) {
    const std::int32_t number = free_file_number();
    char data_name[24], segment_file[24];
    // Process id 0x1a2b and number 3 give "1a2b.03x" for the data and "1a2b.03s" for the segment
    // file. Eight hex digits of process id still fit the 24 bytes.
    std::snprintf(data_name, sizeof data_name, "%x.%02xx", unsigned(OS_get_my_pid()),
                  unsigned(number));
    std::snprintf(segment_file, sizeof segment_file, "%x.%02xs", unsigned(OS_get_my_pid()),
                  unsigned(number));
    make_queue_directory();
    set_slot& slot = sets().slots[std::size_t(set - 1)];
    objix_handle db = nullptr;
    const auto open = [&] {
        return OBJIX_open_tmp(&db, queue_directory, data_name, queue_directory, segment_file,
                              p.ramkey_length, p.ramkey_maxcnt, p.containersize,
                              p.data_segment_size, p.minlen_of_keys, p.maxlen_of_keys,
                              p.minlen_of_data, p.maxlen_of_data, OBJIX_compare_keys,
                              OBJIX_copy_key, segment_name_of(set).data(), memory_size, 1);
    };
    objix_error rc = open();
    // Pooled databases count against the engine's limit of open ones, so closing them may make
    // room; the second try uses the same names.
    if (rc == OBJIX_ERR_TOO_MANY_OPENS && release_pool())
        rc = open();
    if (rc != OBJIX_OK)
        return logged(2, rc);
    // Filled only after a successful open, so a failure leaves the slot free. The last member,
    // reusable, starts as false and create_reusable sets it afterwards.
    slot = {db, type, false, false, number, false};
    return DC_OK;
}

}  // namespace

// free_slot reserves nothing; the slot is taken when open_in stores the database in it, so the
// early returns have nothing to undo. Neither *made nor *memory_size is written unless the open
// succeeds.
dc_error dcset_create_temp(dc_set_handle* made, dc_set_type type, std::int32_t most_keys,
                           std::int32_t expected_keys, std::int32_t* memory_size) {
    if (!dcset_init())
        return DC_ERR_INTERNAL;
    const dc_set_handle set = free_slot();
    if (set == 0)
        return logged(0);
    std::int32_t memory = memory_size ? *memory_size : 0;
    // The default applies only when memory and expected count are both 0. A memory of 0 beside a
    // real count is passed to the engine as 0.
    if (memory == 0 && expected_keys == 0)
        memory = default_memory;
    // One zero replaces both counts: 1000 keys at most with 0 expected becomes 10000000 and
    // 500000.
    if (most_keys == 0 || expected_keys == 0) {
        most_keys = default_most_keys;
        expected_keys = default_expected_keys;
    }
    // One bitmap record covers up to 256 ids that differ only in byte 2, so fewer keys are planned
    // for: the defaults become 5000000 and 250000.
    if (kind_of(type) == DC_SET_BITMAP) {
        most_keys /= 2;
        expected_keys /= 2;
    }
    const shape s = shape_of(type);
    objix_parameters p{
        s.ramkey_length, 0, 0, 0, s.minlen_of_keys, s.maxlen_of_keys, s.minlen_of_data,
        s.maxlen_of_data};
    std::int32_t segment_count = 0, needed = 0;
    if (OBJIX_size_parameters(most_keys, expected_keys, p.minlen_of_keys, p.maxlen_of_keys,
                              p.minlen_of_data, p.maxlen_of_data, p.ramkey_length, &p.ramkey_maxcnt,
                              &p.containersize, &p.data_segment_size, &segment_count,
                              &needed) != OBJIX_SIZE_FITTED)
        return DC_ERR_PARAMETER;
    QV_TRY(open_in(set, type, p, &memory));
    if (memory_size)
        *memory_size = memory;
    *made = set;
    return DC_OK;
}

dc_error create_with_parameters(dc_set_handle* made, dc_set_type type, const objix_parameters& p) {
    if (!dcset_init())
        return DC_ERR_INTERNAL;
    const dc_set_handle set = free_slot();
    if (set == 0)
        return logged(0);
    std::int32_t memory = default_memory;
    QV_TRY(open_in(set, type, p, &memory));
    *made = set;
    return DC_OK;
}

dc_error create_reusable(dc_set_handle* set, dc_set_type type, std::int32_t memory) {
    if (!dcset_init())
        return DC_ERR_INTERNAL;
    // The memory offer has no effect on a pooled database, which is already open. Without a free
    // slot this falls through to dcset_create_temp, which logs the failure.
    if (const dc_set_handle made = free_slot(); made != 0 && take_pooled(made, type)) {
        *set = made;
        return DC_OK;
    }
    QV_TRY(dcset_create_temp(set, type, 0, 0, memory ? &memory : nullptr));
    sets().slots[std::size_t(*set - 1)].reusable = true;
    return DC_OK;
}

}  // namespace qv::dcset

using namespace qv;
using namespace qv::dcset;

dc_error dc_set_create(dc_set_handle* set, dc_set_type type) {
    return create_reusable(set, type, 0);
}

dc_error dc_set_create_sized(dc_set_handle* set, dc_set_type type, int32_t most_keys,
                             int32_t expected_keys, int32_t* memory_size) {
    return dcset_create_temp(set, type, most_keys, expected_keys, memory_size);
}

dc_error dc_set_copy(dc_set_handle set, dc_set_handle* copy) {
    const set_slot* const source = slot_of(set);
    if (!source)
        return DC_ERR_PARAMETER;
    objix_parameters p{};
    if (const objix_error rc = OBJIX_get_parameters(source->db, &p); rc != OBJIX_OK)
        return logged(2, rc);
    dc_set_handle made = 0;
    QV_TRY(create_with_parameters(&made, source->type, p));
    // The copy was opened with the source's own parameters, so both databases have the same record
    // limits. If copying fails, the new set is deleted again and *copy stays unwritten.
    if (const objix_error rc = OBJIX_copy(source->db, database_of(made)); rc != OBJIX_OK) {
        dc_set_delete(&made);
        return logged(2, rc);
    }
    *copy = made;
    return DC_OK;
}

// Zeroes the handle, so a second call through the same variable succeeds and does nothing. Named
// sets are refused.
dc_error dc_set_delete(dc_set_handle* set) {
    if (*set == 0)
        return DC_OK;
    set_slot* const slot = slot_of(*set);
    if (!slot || slot->named)
        return DC_ERR_PARAMETER;
    // A failed close is logged but not returned; the slot is emptied and the handle zeroed either
    // way.
    if (!pool(*slot))
        if (const objix_error rc = OBJIX_close_last(slot->db); rc != OBJIX_OK)
            logged(13, rc);
    *slot = {};
    *set = 0;
    return DC_OK;
}

// The target must hold an open, unnamed set. Its database is closed, not pooled, and the source's
// whole entry replaces it, file number included, so the target handle now means the moved set.
// Moving a set onto itself is refused, as that would close the database to be kept.
dc_error dc_set_move(dc_set_handle* source, dc_set_handle target) {
    set_slot* const from = slot_of(*source);
    set_slot* const to = slot_of(target);
    if (!from || !to || to->named || from == to)
        return DC_ERR_PARAMETER;
    if (const objix_error rc = OBJIX_close_last(to->db); rc != OBJIX_OK)
        logged(13, rc);
    *to = *from;
    *from = {};
    *source = 0;
    return DC_OK;
}

// Pooled databases are not counted, as they occupy no slot.
int32_t dc_set_used_slots(void) {
    int32_t used = 0;
    for (const set_slot& slot : sets().slots)
        used += slot.db != nullptr;
    return used;
}
