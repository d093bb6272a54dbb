#pragma once

#include "objix/database.h"

namespace qv::objix {

// Where a key stands among the stored ones.
class search {
public:
    // A generic search compares stored keys only as far as the given one goes.
    search(database& db, byte_view key, bool generic);
    search(const search&) = delete;
    search& operator=(const search&) = delete;

    // A stored key against the given one.
    int order_of(byte_view stored) const { return db_.order(cut_to(stored, cut_), key_); }

    // The same for a container's first key, by its prefix alone: 0 decides nothing.
    int order_of_prefix(const ramkey& leading_to) const {
        return db_.order(cut_to(db_.ramkeys.prefix_of(leading_to).bytes, cut_), probe_);
    }

    // The first container that can hold a key that is not below the given one, leaving aside a
    // first key above it. The database is not empty.
    objix_error find_container(cursor& place);

    // The same, if it is plainly the container at `hint`.
    bool try_container(const cursor& hint, cursor& place) const;

    // The first slot whose key is not below the given one; the count when there is none.
    objix_error find_slot(const pinned_container& held, std::uint32_t& slot) const;

private:
    template <typename Record, typename Visit>
    bool starts_early_enough(const Record& record, Visit visit);
    int order_of_first_key(const cursor& place, std::uint32_t index);

    database& db_;
    byte_view key_;
    bool generic_;
    std::uint32_t cut_;
    std::uint8_t probe_room_[OBJIX_MAX_RAMKEY_LENGTH];
    byte_view probe_;
    objix_error failure_ = OBJIX_OK;
};

}  // namespace qv::objix
