// What the openers of a store share in memory.
#pragma once

#include <atomic>
#include <cstdint>

#include "objst/store_format.h"

namespace qv::objst {

// In the user area of the index. The counters change only under the write lock.
struct objst_store_info {
    std::uint32_t last_local_id;
    position written_end;
    position committed_end;  // the same whenever nobody holds the write lock
    position zeroed_end;
    std::uint32_t header_marked;  // the file's header is known to say `in_use`
    char store_path[130];
    char attachment_directory[130];
    char mirror_path[132];
    std::uint32_t mirrored;
    std::atomic<std::uint32_t> broken;
};
static_assert(sizeof(objst_store_info) == 420);

enum class begin_mode : std::uint32_t { modify, modify_fetch, create_new, create_id_given };

// An entry of the segment ".oif": an object of the running transaction.
struct objst_transaction_object {
    enum : std::uint32_t { deleted = 0x1, no_attachments = 0x2, per_class_names = 0xc };
    static constexpr int naming_shift = 2;

    position new_record;
    position old_record;
    dc_object_id id;
    std::uint32_t flags;
    begin_mode mode;

    bool is_deleted() const { return flags & deleted; }
    bool existed() const { return mode == begin_mode::modify || mode == begin_mode::modify_fetch; }
};
static_assert(sizeof(objst_transaction_object) * OBJST_MAX_OBJECTS == 65520);

// An entry of the segment ".cga": a change that the running transaction makes to an attachment.
struct objst_attachment_operation {
    dc_object_id id;
    std::int32_t number;
    std::uint32_t was_present;
    std::uint32_t was_variant_y;
    std::uint32_t deletes;
    std::uint32_t in_place;  // the caller writes the new file where it is to stay
    std::uint8_t per_class_names;
    std::uint8_t zeros[3];
    std::uint32_t path_token;  // leads the recording process to the new file's path; 0 is none

    bool new_variant_y() const { return was_present && !was_variant_y; }
};
static_assert(sizeof(objst_attachment_operation) * OBJST_MAX_ATTACHMENT_CHANGES == 6240);

}  // namespace qv::objst
