// The segments that the openers of a database share. A private one has the same in its own memory.
#pragma once

#include <atomic>

#include "objix/file_format.h"

namespace qv::objix {

// A word that several holders of the read lock may use at once.
using shared_word = std::atomic<std::uint32_t>;

// Kept for information: counts made by two readers at once may come out as one.
class statistic {
public:
    void count() {
        value_.store(value_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    std::uint32_t value() const { return value_.load(std::memory_order_relaxed); }

private:
    shared_word value_;
};

inline constexpr std::uint32_t no_slot = 0xffff;

// Least recently used first.
struct slot_list {
    std::uint32_t head, tail;
};

// The segment with the database's own name. The ram-key directory follows it.
struct shared_state {
    char segment_path[133];
    char data_path[135];
    std::uint32_t is_private;
    std::uint32_t is_temporary;
    std::uint32_t temporary_file_created;
    std::uint32_t cache_size;  // in containers
    std::uint32_t container_count;
    std::uint32_t readers;
    shared_word recovery_needed;
    std::uint32_t free_containers;
    std::uint32_t state_size;
    std::uint32_t directory_bytes;
    std::uint32_t segments_in_use;
    std::uint32_t most_segments;
    shared_word first_opener_segments;  // those that it has attached
    std::uint32_t free_segments;        // linked through their first words
    shared_word segments_created;
    std::uint32_t first_opener;
    std::uint32_t modified;  // the data file's header says so
    std::uint32_t ramkeys_changed;
    std::uint32_t record_count;
    statistic deletes, splits, inserts, replacements;
    statistic fetches, fetches_without_match, fetch_function_calls;
    statistic reads_asked, writes_asked, containers_read, containers_written;
    std::uint32_t free_slots;
    slot_list changed, unchanged;
    std::uint32_t index_entries;
    shared_word last_unlock;
    shared_word lock_activity;
    shared_word modify_running;  // or a clean-cache
    shared_word fetches_running;
    std::uint32_t sleep_messages;
    std::uint8_t user_area[OBJIX_USER_AREA_SIZE];
};
static_assert(offsetof(shared_state, readers) == 288);
static_assert(offsetof(shared_state, record_count) == 340);
static_assert(offsetof(shared_state, free_slots) == 388);
static_assert(sizeof(shared_state) == 1432);

// The segment named by the database's name and ".lk": who holds its lock, so that a holder that
// ended without its unlock can be told apart. Changed only under the "exl" semaphore.
struct reader_slot {
    shared_word holder;    // a platform::holder; 0: a free slot
    std::uint32_t shares;  // the read locks of its handles
};

inline constexpr std::size_t max_reader_slots = 500;

struct lock_record {
    shared_word writer;          // the holder of the write lock, 0 for none
    shared_word writer_changed;  // it began to change the database
    shared_word pins_left;       // a holder ended: what it pinned in the cache is counted still
    shared_word loading_slot;    // one more than the cache slot that is being filled, or 0
    reader_slot readers[max_reader_slots];
};
static_assert(sizeof(lock_record) == 4016);

// The state, a ram-key segment and a segment of cache slots are no larger.
inline constexpr std::uint32_t max_segment_size = 0xffff;
inline constexpr std::uint32_t max_slot_segments = 255;

enum slot_status : std::uint32_t { slot_free = 0, slot_unchanged = 1, slot_changed = 2 };

// The container follows it, and then `slot_padding` unused bytes.
struct cache_slot {
    le32 status;
    le32 container;
    le32 next, previous;
};
inline constexpr std::uint32_t slot_padding = 3;
static_assert(sizeof(cache_slot) + slot_padding == 19);

// The cache index is these, sorted by container.
struct index_entry {
    std::uint32_t container, slot;
};

}  // namespace qv::objix
