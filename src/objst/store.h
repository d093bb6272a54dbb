#pragma once

#include <ctime>
#include <string>

#include "objst/attachment_changes.h"
#include "objst/object_index.h"
#include "objst/position_cache.h"
#include "objst/store_file.h"

namespace qv::objst {

struct first_open {
    std::string path;
    std::string mirror_path;  // empty: none
    std::string attachment_directory;
    index_files index;
    const char* segment_name;
    std::int32_t* memory_size;
    std::time_t not_before;
};

// The parts of a store as one opener has them. A failed open leaves it fit only to be destroyed.
struct store {
    static objst_error create(const std::string& path, const index_files& files,
                              std::int32_t nb_of_att_subdirs);

    objst_error open_first(const first_open& request);
    objst_error open(const char* segment_name);

    // Takes the write lock for good and saves the header; a failure leaves all as it was.
    objst_error prepare_last_close();
    objst_error close(bool last);

    // The lock of the index; it is not held after a failure.
    objst_error lock_for_reading();
    objst_error lock_for_writing(std::int32_t seconds);
    objst_error unlock();

    // Under the lock, which keeps it still.
    objst_error current_mark(index_mark& now) const;
    // The position of the object's current record, as the index has it; absence is
    // OBJIX_ERR_NOT_FOUND. Under the lock.
    objst_error find_record(const dc_object_id& id, position& at);

    bool is_broken() const { return file.info().broken.load(std::memory_order_relaxed); }
    void mark_broken();

    tracer trace;
    object_index index{trace};
    store_file file{trace};
    shared_table<objst_transaction_object, OBJST_MAX_OBJECTS> objects;
    attachment_files attachments{trace};
    attachment_changes changes{attachments, trace};
    position_cache positions;

private:
    objst_error check_age(const first_open& request) const;
    objst_error check_clock(std::uint32_t last_local_id) const;
    objst_error find_info();
    objst_error check_locked(objix_error locked);
};

inline constexpr std::int32_t default_lock_seconds = 100;

}  // namespace qv::objst
