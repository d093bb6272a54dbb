/*
 * Gets a block as a named segment or as private process memory; just one of the two is made, and
 * attaching knows the named kind alone.
 */
#include "objix/memory_block.h"

#include "os/object_names.h"

namespace qv::objix {

bool memory_block::create(bool is_private, std::string_view name, std::size_t size) {
    if (!is_private)
        return named_.create(os::segment_name(name), size) == OS_OK;
    private_.reset(static_cast<std::uint8_t*>(OS_create_private_segment(size)));
    return private_ != nullptr;
}

bool memory_block::attach(std::string_view name, std::size_t size) {
    return named_.open(os::segment_name(name)) == OS_OK && named_size() >= size;
}

}  // namespace qv::objix
