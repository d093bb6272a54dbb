// The request protocol between a member and its storage server: what each request object carries
// and how an id set travels as an attachment.
#pragma once

#include <cstdint>

#include <quillmarsh/dc_ss.h>

#include "base/bytes.h"
#include "obj/names.h"

namespace qv::ss {

// A request, and a reply, is an object of cls::ss_request with these attributes in this order:
// the code, the parameter, and the id (the null id when it concerns no object). An object of
// cls::ss_end closes a request, or a reply.
inline constexpr const dc_ident* code_attribute = &attr::request_code;
inline constexpr const dc_ident* parameter_attribute = &attr::request_parameter;
inline constexpr const dc_ident* id_attribute = &attr::request_id;

enum request_code : std::int32_t {
    start_conversation = 0,
    stop_conversation = 1,
    member_status = 2,
    manage_object = 3,
    delete_object = 4,
    set_request = 5,
    object_transfer = 6,
    attachment_header = 7,
    query_set = 8,
    pair = 9,
    parent_server = 10,
    update_under_server = 11,
    two_ids = 13,
    refresh_question = 14,
    nack = 15,
    refusal = 16  // only in replies
};

// The parameter of an object transfer.
enum transfer_mode : std::int32_t {
    send_queued = 0,
    send_queued_2 = 1,
    send_update = 2,
    send_with_attachments = 3,
    fetch_object = 4,
    fetch_with_count = 5,
    fetch_with_attachments = 6,
    fetch_attachment_headers = 7
};

// The parameter of a manage-object request that asks for a refresh.
inline constexpr std::int32_t refresh_mode = 0x7fff;

// The parameter of an update under a storage server.
enum update_kind : std::int32_t { update_changed = 1, update_new = 4, update_deleted = 8 };

// The parameter of an attachment header: the kind, and for SS_ATT_NUMBER the number.
inline constexpr std::int32_t attachment_parameter(std::int32_t kind, std::int32_t number) {
    return (kind & SS_ATT_KIND_MASK) | (kind == SS_ATT_NUMBER ? (number & 0xFF) << 8 : 0);
}

// An id set is attachment 1: its members one after the other, each the id's 16 bytes, zero-filled
// beyond its length, and in a set with values the member's value.
inline constexpr std::int32_t set_attachment = 1;

struct set_member {
    std::uint8_t id[DC_ID_SIZE];
};
struct set_member_with_value {
    std::uint8_t id[DC_ID_SIZE];
    be16 value;
};
static_assert(sizeof(set_member) == 16 && sizeof(set_member_with_value) == 18);

inline constexpr std::size_t member_size(bool values) {
    return values ? sizeof(set_member_with_value) : sizeof(set_member);
}

// A buffer of ids that a storage server program hands over: 16 id bytes and a one-byte value.
struct id_entry {
    std::uint8_t id[DC_ID_SIZE];
    std::uint8_t value;
};
static_assert(sizeof(id_entry) == 17);

// What marks a set file's record as one; the file holds the members as a set attachment does.
inline constexpr std::uint32_t set_file_mark = 4893;

}  // namespace qv::ss
