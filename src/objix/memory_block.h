#pragma once

#include <memory>
#include <string_view>

#include <quillmarsh/os.h>

#include "platform/segment.h"

namespace qv::objix {

// A named segment of a shared database, or the process memory that stands for it in a private one.
// The named ones are those of OS_get_segment, but do not count against its limit of 256, which one
// large cache would use up.
class memory_block {
public:
    // Of zeros.
    bool create(bool is_private, std::string_view name, std::size_t size);

    // Fails also when the segment is smaller than `size`.
    bool attach(std::string_view name, std::size_t size);

    std::uint8_t* data() const { return private_ ? private_.get() : named_.bytes().data(); }
    std::size_t named_size() const { return named_.bytes().size(); }

private:
    struct free_private {
        void operator()(std::uint8_t* block) const { OS_free_private_segment(block); }
    };

    std::unique_ptr<std::uint8_t, free_private> private_;
    platform::segment named_;
};

}  // namespace qv::objix
