#include "os/handles.h"

#include <array>
#include <atomic>
#include <memory>

namespace qv::os {
namespace {

// Handles start above the standard descriptors, so that a child can get a port under its handle.
constexpr std::uint32_t first_handle = 4;

// A shutdown callback opens and closes handles on its own thread, whatever the main thread does.
// So the table never moves, and has no lock that the main thread could be holding.
std::array<std::atomic<object*>, 65536> objects;

}  // namespace

os_rc add_handle(object opened, os_handle& handle) {
    auto owned = std::make_unique<object>(std::move(opened));
    for (std::uint32_t index = 0; index < objects.size(); ++index) {
        object* none = nullptr;
        if (!objects[index] && objects[index].compare_exchange_strong(none, owned.get())) {
            owned.release();
            handle = os_handle(first_handle + index);
            return OS_OK;
        }
    }
    return OS_ERR_TOO_MANY_FILES;
}

void remove_handle(os_handle handle) {
    delete objects[handle - first_handle].exchange(nullptr);
}

object* object_behind(os_handle handle) {
    const std::uint32_t index = std::uint32_t(handle) - first_handle;
    return index < objects.size() ? objects[index].load() : nullptr;
}

}  // namespace qv::os
