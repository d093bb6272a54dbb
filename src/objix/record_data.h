#pragma once

#include "objix/database.h"
#include "objix/long_record.h"

namespace qv::objix {

// Copies the data of the record in a slot to the caller's buffer. For a long record `held` moves
// on, as gather_long_record says.
inline objix_error copy_data(database& db, pinned_container& held, std::uint32_t slot,
                             element& record, byte_span buffer, std::uint32_t* needed_len) {
    const bool is_long = held.holds_long_record();
    if (record.is_whole() == is_long || record.data_length == 0 ||
        record.data_length > OBJIX_MAX_LENGTH) [[unlikely]]
        return db.bad_element(held, slot);
    if (record.data_length > buffer.size()) [[unlikely]] {
        if (needed_len)
            *needed_len = record.data_length;
        return OBJIX_ERR_BUFFER_TOO_SMALL;
    }
    if (is_long) [[unlikely]]
        return gather_long_record(db, held, record, buffer.data());
    copy_bytes(buffer.data(), record.data);
    return OBJIX_OK;
}

// While one lives, the handle refuses every call.
class user_function_scope {
public:
    explicit user_function_scope(database& db) : db_(db) { db_.in_user_function = true; }
    user_function_scope(const user_function_scope&) = delete;
    user_function_scope& operator=(const user_function_scope&) = delete;
    ~user_function_scope() { db_.in_user_function = false; }

private:
    database& db_;
};

}  // namespace qv::objix
