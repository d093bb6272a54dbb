#include "platform/rycrt.h"

#include <dlfcn.h>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/names.h"
#include "platform/path.h"
#include "platform/process.h"

using namespace qv::platform;

namespace {

std::optional<std::string> find_library(const std::string& file_name) {
    const std::string own_folder = host_parent(program_host_path());
    if (const auto spelling = spelling_in(own_folder, file_name))
        return own_folder + *spelling;

    host_location location;
    if (const auto path = find_on_path(file_name); path && locate(*path, location) == OS_OK)
        return location.path;
    return std::nullopt;
}

}  // namespace

os_rc RyLoadDLL(const char* name, ry_library* library) {
    *library = nullptr;
    if (!directory_part(name).empty())
        return OS_ERR_INVALID_NAME;
    const auto host_path = find_library(std::string(name) + ".DLL");
    if (!host_path)
        return OS_ERR_LIBRARY_NOT_FOUND;
    // The code stays mapped: a plug-in may have left memory or exit actions that refer to it.
    *library = ::dlopen(host_path->c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    return *library ? OS_OK : OS_ERR_NOT_A_PROGRAM;
}

os_rc RyLoadDLLFunction(ry_library library, const char* name, ry_function* function) {
    *function = library ? reinterpret_cast<ry_function>(::dlsym(library, name)) : nullptr;
    return *function ? OS_OK : OS_ERR_FUNCTION_NOT_FOUND;
}

os_rc RyFreeDLL(ry_library library) {
    return library && ::dlclose(library) == 0 ? OS_OK : OS_ERR_INVALID_HANDLE;
}

std::uint32_t rytime() {
    return std::uint32_t(std::chrono::duration_cast<std::chrono::seconds>(ticks()).count());
}
