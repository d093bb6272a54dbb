// Data-container objects and record files as bytes, for tests that link dc_conversation.
#pragma once

#include <string>

#include <quillmarsh/dc.h>

#include "dc/object/objects.h"
#include "support/machine.h"

namespace qv::test {

// A new object whose body is those bytes, well-formed or not.
inline dc_obj_handle object_of(std::int32_t object_code, byte_view items) {
    const dc_ident object_class{0, object_code};
    dc_obj_handle object = 0;
    dc::make_object(&object_class, &object, [&](dc::dc_obj_slot& slot) {
        const bool fits = dc::dc_items_append(slot.body, items);
        dc::adopt_body_id(slot);
        return fits ? DC_OK : DC_ERR_OVERFLOW;
    });
    return object;
}

inline byte_vector items_of(dc_obj_handle object) {
    byte_vector items;
    if (const dc::dc_obj_slot* const slot = dc::slot_of(object))
        append(items, slot->body.items());
    return items;
}

inline byte_vector patterned(std::size_t size) {
    byte_vector bytes(size);
    for (std::size_t at = 0; at < size; ++at)
        bytes[at] = std::uint8_t(at * 31 + at / 251);
    return bytes;
}

// One item of attribute 73 that makes a body, with its head, of that size.
inline byte_vector items_for_body(std::size_t body_size) {
    byte_vector items = patterned(body_size - dc::head_size);
    copy_bytes(items.data(), bytes_of(dc::dc_item_header{std::uint16_t(items.size()), 73, 10}));
    return items;
}

inline int objects_in_use() {
    int count = 0;
    for (dc_obj_handle object = 1; object <= DC_MAX_OBJECTS; ++object)
        count += dc::slot_of(object) != nullptr;
    return count;
}

// A file of this machine with that content, open at its start.
class open_file {
public:
    explicit open_file(const char* path, byte_view content = {}) : path_(path) {
        this_machine().write(path, bytes_text(content));
        OS_open_file(path, &handle_, OS_OPEN_READ_WRITE | OS_SHARE_ALL, 0, false);
    }
    open_file(const open_file&) = delete;
    ~open_file() { OS_close_file(handle_); }

    operator os_handle() const { return handle_; }

    byte_vector content() const {
        const std::string text = this_machine().read(path_);
        return {text.begin(), text.end()};
    }

private:
    const char* path_;
    os_handle handle_ = OS_NO_HANDLE;
};

}  // namespace qv::test
