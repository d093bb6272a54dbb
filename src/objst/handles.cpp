/*
 * Keeps a list of the open stores, so that a handle from outside can be checked against it:
 * make_handle adds to the list, end_handle takes out, and check_handle searches it before it
 * touches the pointer.
 */
#include "objst/handles.h"

#include <algorithm>
#include <vector>

namespace qv::objst {
namespace {

// Never destroyed: a store may be closed by the last destructor of the process.
std::vector<objst_handle>& open_handles() {
    static auto& handles = *new std::vector<objst_handle>;
    return handles;
}

}  // namespace

objst_handle make_handle(std::unique_ptr<objst_store> opened) {
    // Listed before the release: if push_back throws, opened still owns the store and destroys it.
    open_handles().push_back(opened.get());
    return opened.release();
}

std::unique_ptr<objst_store> end_handle(objst_handle handle) {
    std::erase(open_handles(), handle);
    return std::unique_ptr<objst_store>(handle);
}

std::size_t allocations_held() {
    return open_handles().size();
}

objst_error check_handle(objst_handle handle) {
    const std::vector<objst_handle>& handles = open_handles();
    if (std::find(handles.begin(), handles.end(), handle) == handles.end() ||
        handle->magic != objst_store::open_magic)
        return tracer().fail(site::handle, OBJST_ERR_HANDLE);
    return OBJST_OK;
}

}  // namespace qv::objst
