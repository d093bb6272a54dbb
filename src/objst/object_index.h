/*
 * Declares the index that leads from object ids to record positions: one of the open calls has to
 * come first, lookups and changes go through its handle, and a close gives the handle up.
 */
#pragma once

#include "base/function_ref.h"
#include "objst/store_format.h"
#include "objst/tracer.h"

namespace qv::objst {

struct index_files {
    const char *path_data, *filename_data, *path_seg, *filename_seg;
};

// The OBJIX database that leads from an id's significant bytes to its current record.
class object_index {
public:
    static constexpr std::int32_t shortest_key = 4;

    explicit object_index(const tracer& trace) : trace_(trace) {}
    // A copy would share the handle, and both destructors would close it.
    object_index(const object_index&) = delete;
    object_index& operator=(const object_index&) = delete;
    // A failure to close is dropped here; call close to learn of it.
    ~object_index() { close(); }

    static objst_error create(const index_files& files, std::uint32_t identifier);
    objst_error open_first(const index_files& files, std::uint32_t identifier,
                           const char* segment_name, std::int32_t* memory_size);
    objst_error open(const char* segment_name);

    // Both release the lock; the second also saves.
    objst_error close();
    objst_error close_last();

    objix_handle handle() const { return handle_; }

    // Absence is OBJIX_ERR_NOT_FOUND, and leaves no trace line of ours.
    objst_error find(const dc_object_id& id, position& at) const;
    // Takes the id to start after and replaces it by the one found; when there is none, id and at
    // stay as they were.
    objst_error find_next(dc_object_id& id, position& at) const;

    objst_error scan(const dc_object_id& prefix,
                     function_ref<bool(const dc_object_id&)> go_on) const;

    objst_error insert_or_replace(const dc_object_id& id, position at);
    objst_error insert(const dc_object_id& id, position at);
    objst_error remove(const dc_object_id& id);

private:
    using visitor = function_ref<bool(const dc_object_id&, position)>;

    objst_error walk(const dc_object_id& from, objix_fetch_operation operation,
                     visitor visit) const;
    objst_error store(const dc_object_id& id, position at, bool may_replace);

    // Held by reference: the tracer must outlive the index.
    const tracer& trace_;
    objix_handle handle_ = nullptr;
};

}  // namespace qv::objst
