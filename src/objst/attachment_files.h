#pragma once

#include <string>
#include <vector>

#include "objid/attachment_names.h"
#include "objst/tracer.h"

namespace qv::objst {

// The files below a store's attachment directory. Where a file is in use, a call waits a minute for
// it; one that is missing is neither in use nor needs deleting.
class attachment_files {
public:
    explicit attachment_files(const tracer& trace) : trace_(trace) {}

    void set_directory(std::string_view directory, std::uint32_t bucket_count);
    objid::attachment_names names(const dc_object_id& id, bool per_class) const;

    // Every file of one object, in either variant.
    objst_error list(const objid::attachment_names& object, std::vector<std::string>& paths) const;

    objst_error await_unused(const std::string& path) const;
    objst_error remove(const std::string& path) const;

    // Makes the path free for a new file, with the directories that lead to it.
    objst_error clear_way(const std::string& path) const;

    objst_error move_in(const std::string& source, const std::string& path) const;

    // Returns when content and name are on the disk. A missing file becomes an empty one.
    objst_error make_durable(const std::string& path) const;

private:
    const tracer& trace_;
    std::string directory_;
    std::uint32_t bucket_count_ = 0;
};

}  // namespace qv::objst
