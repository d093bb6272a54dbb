#include <quillmarsh/os.h>

#include "base/status.h"
#include "os/handles.h"
#include "platform/replace.h"

using namespace qv;
using platform::creation;
using platform::file;
using platform::rights;

namespace {

rights sharing_of(os_open_flags flags) {
    if (!(flags & OS_SHARE_MASK))
        return rights::none;
    switch (flags & OS_SHARE_WRITE) {
    case OS_SHARE_NONE: return rights::none;
    case OS_SHARE_READ: return rights::read;
    case OS_SHARE_WRITE: return rights::write;
    default: return rights::read_write;
    }
}

os_rc open_file(const char* path, os_handle& handle, os_open_flags flags, creation create) {
    handle = OS_NO_HANDLE;
    file opened;
    QV_TRY(opened.open(path, {.access = flags & OS_OPEN_WRITE_ONLY  ? rights::write
                                        : flags & OS_OPEN_READ_ONLY ? rights::read
                                                                    : rights::read_write,
                              .share = sharing_of(flags),
                              .create = create,
                              .random_access = (flags & OS_OPEN_RANDOM_ACCESS) != 0,
                              .write_through = (flags & OS_OPEN_UNBUFFERED) != 0}));
    return os::add_handle(std::move(opened), handle);
}

os_rc seek_origin(const file& opened, int method, std::uint64_t& origin) {
    switch (method) {
    case OS_SEEK_START: origin = 0; return OS_OK;
    case OS_SEEK_CURRENT: origin = opened.position(); return OS_OK;
    case OS_SEEK_END: return opened.size(origin);
    default: return OS_ERR_INVALID_PARAMETER;
    }
}

}  // namespace

os_rc OS_create_file(const char* path, os_handle* handle, uint32_t size, os_open_flags flags) {
    QV_TRY(open_file(path, *handle, flags, creation::only_new));
    return size != 0 ? OS_set_file_size(*handle, int32_t(size)) : OS_OK;
}

os_rc OS_open_file(const char* path, os_handle* handle, os_open_flags flags, uint32_t, int create) {
    return open_file(path, *handle, flags & ~os_open_flags{OS_OPEN_UNBUFFERED},
                     create ? creation::if_missing : creation::never);
}

os_rc OS_close_file(os_handle handle) {
    return os::close_handle<file>(handle);
}

os_rc OS_read_file(os_handle handle, void* buffer, int32_t count, uint32_t* done) {
    std::size_t read = 0;
    const os_rc rc = os::with<file>(handle, [&](file& opened) {
        return count < 0 ? OS_ERR_INVALID_PARAMETER
                         : opened.read(writable_bytes_at(buffer, count), read);
    });
    *done = uint32_t(read);
    return rc;
}

os_rc OS_write_file(os_handle handle, const void* buffer, uint32_t count, uint32_t* done) {
    std::size_t written = 0;
    const os_rc rc = os::with<file>(
        handle, [&](file& opened) { return opened.write(bytes_at(buffer, count), &written); });
    *done = uint32_t(written);
    return rc;
}

os_rc OS_seek_file(os_handle handle, int32_t distance, int method, uint32_t* position) {
    *position = UINT32_MAX;
    return os::with<file>(handle, [&](file& opened) -> os_rc {
        std::uint64_t origin = 0;
        QV_TRY(seek_origin(opened, method, origin));
        const std::int64_t target = std::int64_t(origin) + distance;
        if (target < 0)
            return OS_ERR_NEGATIVE_SEEK;
        if (target >= UINT32_MAX)
            return OS_ERR_INVALID_PARAMETER;
        opened.seek(target);
        *position = uint32_t(target);
        return OS_OK;
    });
}

os_rc OS_set_file_size(os_handle handle, int32_t size) {
    return os::with<file>(handle, [size](file& opened) {
        return size < 0 ? OS_ERR_NEGATIVE_SEEK : opened.resize(size);
    });
}

os_rc OS_get_file_size(os_handle handle, uint32_t* size) {
    std::uint64_t bytes = UINT32_MAX;
    const os_rc rc = os::with<file>(handle, [&](file& opened) { return opened.size(bytes); });
    *size = uint32_t(bytes);
    return rc;
}

os_rc OS_flush_file_buffers(os_handle handle) {
    return os::with<file>(handle, [](file& opened) { return opened.flush(); });
}

os_rc OS_maximize_file_handles() {
    constexpr unsigned run_time_handles = 64;  // the C run time's most on the platform
    platform::allow_open_files(run_time_handles);
    return OS_OK;
}

os_rc OS_delete_file(const char* path) {
    return platform::delete_file(path);
}

os_rc OS_rename_file(const char* from, const char* to) {
    return platform::move_file(from, to);
}

os_rc OS_move_file(const char* from, const char* to) {
    return platform::move_file(from, to);
}

os_rc OS_copy_file(const char* source, const char* target) {
    return platform::copy_file(source, target);
}
