// The cache through which every opener of a database reads and writes its containers.
#pragma once

#include <utility>
#include <vector>

#include "objix/container.h"
#include "objix/data_file.h"
#include "objix/semaphore.h"
#include "objix/slot_table.h"

namespace qv::objix {

class container_cache;
class database_lock;

// A container in the cache, which stays there while this lives.
class pinned_container : public container {
public:
    pinned_container() = default;
    pinned_container(const pinned_container&) = delete;
    pinned_container& operator=(const pinned_container&) = delete;
    ~pinned_container() { release(); }

    inline void release();
    std::uint32_t number() const { return number_; }

private:
    friend container_cache;

    container_cache* cache_ = nullptr;
    std::uint32_t slot_ = no_slot;
    std::uint32_t number_ = 0;
};

class container_cache {
public:
    container_cache(const context& db, data_file& file, database_lock& lock)
        : db_(db), file_(file), lock_(lock), slots_(db) {}

    objix_error set_up();

    // Other readers may use the cache of a shared database at the same time as one that says so. A
    // writer is alone.
    void set_reading(bool reading) { is_reading_ = reading; }

    // Both first release what `held` holds. The second gives zeros, marked as changed.
    objix_error read(std::uint32_t number, pinned_container& held,
                     std::uint32_t expected_end = UINT32_MAX);
    objix_error create(std::uint32_t number, pinned_container& held);

    // What `held` holds is from now on the container's content, of that type.
    objix_error write(pinned_container& held, container_type type);

    // Writes a slot's container to the file if it is changed.
    objix_error clean(std::uint32_t slot, bool& written);
    objix_error flush_all();
    std::uint32_t size() const { return slots_.size(); }

    // Gives a temporary database its data file, with all that the cache holds.
    objix_error create_temporary_file();

    // For a writer alone with the database after readers ended without releasing their slots.
    void forget_pins();

    // A holder that ended while it used the cache may have left a slot half filled, and the index
    // and lists half changed: the slot is let go, and they are made again from the slots. Only for
    // one whom no other can meet in the tables.
    void mend_tables();

private:
    friend pinned_container;

    enum class mode { read, write, create };

    struct request {
        mode how;
        std::uint32_t number;
        std::uint32_t expected_end = 0;  // of a read
    };

    bool needs_guard() const { return is_reading_ && !db_.is_private; }

    objix_error cache_read_or_write(const request& wanted, pinned_container& held);
    objix_error pin(const request& wanted, std::uint32_t& slot);
    objix_error pin_among_readers(const request& wanted, std::uint32_t& slot);
    objix_error find_in_index(std::uint32_t number, std::uint32_t& slot, bool& is_replaced);
    objix_error load(const request& wanted, std::uint32_t slot, bool is_replaced);
    objix_error write_back(std::uint32_t slot);
    void note_shortage();
    objix_error take_guard(std::int32_t seconds);
    void unpin(std::uint32_t slot);

    const context& db_;
    data_file& file_;
    database_lock& lock_;
    slot_table slots_;
    semaphore guard_;     // lets one reader at a time change the tables
    semaphore released_;  // set by a reader that waits for a slot, cleared by each release
    bool is_reading_ = false;

    // By slot: from where on the file holds zeros for its container. Only the one opener of a
    // private database can know that; for any other it is the container's size.
    std::vector<std::uint32_t> ends_in_file_;
};

void pinned_container::release() {
    if (cache_)
        std::exchange(cache_, nullptr)->unpin(slot_);
}

}  // namespace qv::objix
