#include <cstdlib>
#include <map>

#include <quillmarsh/os.h>

#include "os/object_names.h"
#include "platform/segment.h"

using qv::platform::segment;

namespace {

constexpr std::size_t most_views = 256;

struct segment_table {
    std::map<void*, segment> views;
    int32_t private_blocks = 0;
    bool memory_debug = false;
};

// Never destroyed: a shutdown callback may use its segments while the main thread exits.
segment_table& table() {
    static auto& all = *new segment_table;
    return all;
}

template <typename Attach>
void* add_view(const char* name, Attach attach) {
    segment view;
    if (std::string_view(name).size() > OS_MAX_SEGMENT_NAME || table().views.size() == most_views ||
        attach(view, qv::os::segment_name(name)) != OS_OK)
        return nullptr;
    void* const base = view.bytes().data();
    table().views.emplace(base, std::move(view));
    return base;
}

}  // namespace

void* OS_create_segment(const char* name, uint32_t size) {
    return add_view(
        name, [size](segment& view, const std::string& full) { return view.create(full, size); });
}

void* OS_get_segment(const char* name) {
    return add_view(name, [](segment& view, const std::string& full) { return view.open(full); });
}

os_rc OS_free_segment(void* base) {
    return table().views.erase(base) ? OS_OK : OS_FAILED;
}

void* OS_create_private_segment(uint32_t size) {
    void* const block = std::calloc(size, 1);
    table().private_blocks += block != nullptr;
    return block;
}

os_rc OS_free_private_segment(void* block) {
    table().private_blocks -= block != nullptr;
    std::free(block);
    return OS_OK;
}

int32_t OS_dump_allocs() {
    return int32_t(table().views.size()) + table().private_blocks;
}

void OS_set_mem_debug() {
    table().memory_debug = true;
}
