// The calls for attachments.
#include <quillmarsh/objst.h>

#include "base/text.h"
#include "objst/handles.h"

using namespace qv;
using namespace qv::objst;

namespace {

using header_call = function_ref<objst_error(const objst_object_header&)>;

// The call runs only if the handle is usable and object_under_way() yields a header; an error from
// either step goes back instead, and no change is recorded. The three calls that record a change
// come through here.
objst_error on_object_under_way(objst_handle handle, header_call call) {
    return if_usable(handle, [&]() -> objst_error {
        const objst_object_header* object = nullptr;
        QV_TRY(handle->transaction.object_under_way(object));
        return call(*object);
    });
}

// The counterpart for calls that read: they take presence and variant from the header that
// object_fetched() yields, not from the list of recorded changes.
objst_error on_object_fetched(objst_handle handle, header_call call) {
    return if_usable(handle, [&]() -> objst_error {
        const objst_object_header* object = nullptr;
        QV_TRY(handle->transaction.object_fetched(object));
        return call(*object);
    });
}

}  // namespace

objst_error OBJST_check_attachment_index(int32_t number) {
    return within_memory([&] { return objid::check_attachment_number(number); });
}

objst_error OBJST_move_to_attachment(objst_handle handle, const char* source, int32_t number,
                                     int delete_if_exists) {
    return on_object_under_way(handle, [&](const objst_object_header& object) {
        return handle->store.changes.move_in(object, number, delete_if_exists, source);
    });
}

objst_error OBJST_new_attachment_path(objst_handle handle, int32_t number, int delete_if_exists,
                                      char* path) {
    return on_object_under_way(handle, [&](const objst_object_header& object) -> objst_error {
        std::string made;
        QV_TRY(handle->store.changes.write_in_place(object, number, delete_if_exists, made));
        // The caller's buffer is written only after the change is recorded, so a refused call
        // leaves it as it was.
        copy_out(path, made);
        return OBJST_OK;
    });
}

objst_error OBJST_delete_attachment(objst_handle handle, int32_t number) {
    return on_object_under_way(handle, [&](const objst_object_header& object) {
        return handle->store.changes.remove(object, number);
    });
}

// Numbers come out in ascending order. The count covers all attachments present, even those beyond
// `most`: with 1, 4 and 7 present and `most` 2, the caller gets 1 and 4 and a count of 3. A `most`
// of 0 just counts.
objst_error OBJST_attachment_indexes(objst_handle handle, int32_t* numbers, int32_t most,
                                     int32_t* count) {
    return on_object_fetched(handle, [&](const objst_object_header& object) {
        *count = 0;
        for (int32_t number = 0; number < DC_MAX_ATTACHMENTS; ++number) {
            if (!object.present.has(number))
                continue;
            if (*count < most)
                numbers[*count] = number;
            ++*count;
        }
        return OBJST_OK;
    });
}

objst_error OBJST_get_attachment_handle(objst_handle handle, int32_t number, os_handle* file) {
    *file = OS_NO_HANDLE;
    return on_object_fetched(handle, [&](const objst_object_header& object) -> objst_error {
        const store& source = handle->store;
        // The range check must come first, because the number then selects a bit in the header's
        // sets.
        QV_TRY(objid::check_attachment_number(number));
        if (!object.present.has(number))
            return source.trace.fail(site::attachment_read, OBJST_ERR_NO_ATTACHMENT, number);

        // The header says which variant of the file belongs to this version of the object, so the
        // name has to be built from its bit.
        const std::string path = source.attachments.names(object.id, object.per_class_names)
                                     .file(number, object.variant_y.has(number));
        if (path.size() > OBJST_MAX_PATH_LENGTH)
            return source.trace.fail(site::attachment_name, OBJST_ERR_NAME_TOO_LONG, path);
        const os_rc rc = OS_open_file(path.c_str(), file, OS_OPEN_READ_WRITE | OS_SHARE_ALL, 0, 0);
        return source.trace.traced(site::attachment_open, rc, path);
    });
}

// Handles 0 to 2 are the standard ones; they are answered with access denied and stay open. Other
// values go to OS_close_file(). The number is only checked and traced, and does not decide what is
// closed.
objst_error OBJST_release_attachment_handle(objst_handle handle, int32_t number, os_handle file) {
    constexpr os_handle last_standard_handle = 2;
    return if_usable(handle, [&]() -> objst_error {
        QV_TRY(objid::check_attachment_number(number));
        const bool standard = file >= 0 && file <= last_standard_handle;
        return handle->store.trace.traced(site::attachment_release,
                                          standard ? OS_ERR_ACCESS_DENIED : OS_close_file(file),
                                          number);
    });
}
