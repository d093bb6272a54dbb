// The process's table of result sets, the keys of their members, and the walks over their records.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <quillmarsh/dc_set.h>
#include <quillmarsh/os.h>

#include "base/bytes.h"
#include "base/function_ref.h"

namespace qv::dcset {

struct set_slot {
    objix_handle db = nullptr;  // none: the slot is free
    dc_set_type type = DC_SET_BITMAP;
    bool named = false;
    bool inspecting = false;
    std::int32_t file_number = 0;  // in the names of a temporary set's files
    bool reusable = false;         // of the default size, so that its database may serve again
};

// Databases of deleted temporary sets that never reached the disk, emptied for the next set of
// their type: opening one costs more than most selects.
struct pooled_set {
    objix_handle db = nullptr;
    dc_set_type type = DC_SET_BITMAP;
    std::int32_t file_number = 0;
};

struct set_state {
    std::array<set_slot, DC_MAX_SETS> slots{};
    std::array<pooled_set, 2> pool{};
    bool initialised = false;
    bool semaphore_failed = false;
    os_handle semaphore = 0;
    bool queue_directory_made = false;
};

set_state& sets();

// A type other than the three behaves as a value set.
inline dc_set_type kind_of(dc_set_type type) {
    return type == DC_SET_BITMAP || type == DC_SET_KEYED_VALUES ? type : DC_SET_VALUES;
}

// Null for a handle outside 1..16 or a free slot.
set_slot* slot_of(dc_set_handle set);

// Opens "DCSET.SEM" and frees all slots, once; false when the semaphore cannot be had.
bool dcset_init();

// The free slot with the lowest number, or 0.
dc_set_handle free_slot();

// Takes "DCSET.SEM" for a while; held() is false when that failed.
class semaphore_turn {
public:
    semaphore_turn();
    semaphore_turn(const semaphore_turn&) = delete;
    semaphore_turn& operator=(const semaphore_turn&) = delete;
    ~semaphore_turn();
    bool held() const { return held_; }

private:
    bool held_ = false;
};

// A set's segment name, "%x_%02x" of the process id and the slot.
std::array<char, 24> segment_name_of(dc_set_handle set);

// Writes "DCSET: error nb <number>" to qv.log with the code, and answers DC_ERR_INTERNAL.
dc_error logged(int number, std::int32_t code = 0);

// ---- Member keys ----

inline constexpr std::size_t max_key_size = DC_ID_SIZE + 4;
inline constexpr std::size_t bitmap_words = DC_SET_BITMAP_SIZE / 4;

struct member_key {
    std::array<std::uint8_t, max_key_size> bytes{};
    std::uint32_t size = 0;
    byte_view view() const { return {bytes.data(), size}; }
};

// Of a bitmap set: the id's bytes with byte 2 as 0; of a value set the id's bytes; of a keyed
// value set those and the value.
member_key dcset_key_of(dc_set_type type, const dc_object_id& id, std::uint32_t value);

// The id of the bits's member of a bitmap record with that key, or of a value record's key.
dc_object_id member_of(byte_view key, int bit);

inline int bit_of(const dc_object_id& id) {
    return id.bytes[2];
}

struct bitmap {
    std::array<std::uint32_t, bitmap_words> words{};

    static bitmap of(byte_view data);
    void store(byte_span data) const;
    bool test(int bit) const { return words[bit >> 5] >> (bit & 31) & 1; }
    void set(int bit) { words[bit >> 5] |= 1u << (bit & 31); }
    void clear(int bit) { words[bit >> 5] &= ~(1u << (bit & 31)); }
    void add(const bitmap& more) {
        for (std::size_t w = 0; w < bitmap_words; ++w)
            words[w] |= more.words[w];
    }
    bool empty() const;
    int count() const;

    // The first bit set from `bit` on, or 256.
    int next_set(int bit) const;
};

// A bitmap record as a select gathers it: a member's key and its bits.
struct bitmap_record {
    member_key key;
    std::array<std::uint8_t, DC_SET_BITMAP_SIZE> bits{};
};

// Gives an empty bitmap set these records at once, as dc_set_merge_bitmap of each in turn would:
// the bits of one key are OR-ed. They are put in key order first unless they come in it.
dc_error fill_bitmaps(dc_set_handle set, std::vector<bitmap_record>& records);

// ---- Walks ----

// The smallest key, from which every walk starts with OBJIX_FETCH_GT.
inline constexpr std::uint8_t lowest_key[1] = {0};

// Hands every record in key order to `visit`, which answers false to stop. No record is no failure.
using record_visitor = function_ref<bool(byte_view key, byte_view data)>;
objix_error each_record(objix_handle db, record_visitor visit);

// The first record whose key stands in that relation to `key`; found is false when there is none.
struct record_copy {
    std::array<std::uint8_t, 1040> key;  // only key_size bytes are written
    std::uint32_t key_size = 0;
    std::array<std::uint8_t, DC_SET_BITMAP_SIZE> data;
    std::uint32_t data_size = 0;
    byte_view key_view() const { return {key.data(), key_size}; }
    byte_view data_view() const { return {data.data(), data_size}; }
};
objix_error first_record(objix_handle db, byte_view key, objix_fetch_operation operation,
                         record_copy& found, bool& is_found);

// Hands every record in key order to `change`, which may rewrite or delete it as an objix modify
// function does (false: leave it). Failures are logged under the two numbers and kept in `result`.
using record_filter = function_ref<bool(byte_view key, byte_span buffer, std::uint32_t& length)>;
objix_error filter_records(objix_handle db, record_filter change, int walk_number,
                           int update_number, dc_error& result);

// A temporary set of the default size, with that memory offer (0: the default's) if it is new.
dc_error create_reusable(dc_set_handle* set, dc_set_type type, std::int32_t memory);

// Closes the databases kept for reuse, when the engine has no room for another open.
bool release_pool();

// A set's database, for the callers below the public calls; null for none.
objix_handle database_of(dc_set_handle set);

}  // namespace qv::dcset
