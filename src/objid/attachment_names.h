// Where the attachment files of an object lie.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <quillmarsh/dc_id.h>

namespace qv::objid {

class attachment_names {
public:
    attachment_names(bool per_class, std::uint32_t bucket_count, std::string_view base,
                     const dc_object_id& id);

    // Ends with "/".
    const std::string& directory() const { return directory_; }

    // What the paths of all the object's files have before their dot.
    std::string stem() const;

    std::string file(std::int32_t attachment, bool variant_y) const;

private:
    std::string directory_;
    std::uint32_t object_number_;
};

// 0, or the object store's refusal with its trace line.
std::int32_t check_attachment_number(std::int32_t attachment);

}  // namespace qv::objid
