// The directory's commands. Each answers 0 or a qv_rc: bits 0-11 the class, 0x1000 when the
// directory server reported it, bits 16-31 a detail. After a communication error (class 5) the
// conversation is over, and every later command on it answers 8.
#pragma once

#include <functional>
#include <memory>
#include <new>
#include <span>
#include <string_view>

#include <quillmarsh/cmdif.h>

#include "installer/directory/records.h"

namespace qv::installer {

using dir_conversation = int;
using dir_status = std::uint32_t;

inline constexpr dir_status dir_class_mask = QV_RC_CODE_MASK;
inline constexpr dir_status dir_no_entries_found = 105;
inline constexpr dir_status dir_exists_already = 106;
inline constexpr std::int32_t dir_no_limit = -1;

// The client's own refusals.
inline constexpr dir_status dir_unusable_conversation = 8;
inline constexpr dir_status dir_no_memory = 9;
inline constexpr dir_status dir_empty_id = 10;
inline constexpr dir_status dir_no_criteria = 100;
inline constexpr dir_status dir_no_object = 101;
inline constexpr dir_status dir_reserved_id = 102;
inline constexpr dir_status dir_no_hits = QV_RC_FROM_PARTNER | dir_no_entries_found;

struct dir_search_entry {
    dir_object_id id;
    inst_dir_kind kind;
    char name[65];
    dir_object_id owner;
    std::int32_t value;  // attribute 66
};

// A negative answer n ends the command with n * 65536 + 7.
using dir_hit_sink = std::function<int(const dir_search_entry&)>;

// A member (1) or right (2) that a fetch lists.
struct dir_list_entry {
    std::int32_t type;
    dir_object_id id;
    inst_dir_kind kind;
    char name[65];
    std::uint16_t right;
};
using dir_list_sink = std::function<int(const dir_list_entry&)>;

// What a listing of objects delivers; users and kind 5 come whole, without passwords.
struct dir_object_entry {
    dir_object_id id;
    char name[65];
    inst_dir_kind kind;
    inst_dirrec record;
};
using dir_object_sink = std::function<int(const dir_object_entry&)>;

struct dir_member_entry {
    dir_object_id id;
    char name[65];
    dir_object_id owner;
    char description[181];
};
using dir_member_sink = std::function<int(const dir_member_entry&)>;

enum { dir_list_members_flag = 1, dir_list_rights_flag = 2 };

// The server assigns the new id; a create that it answers without an object leaves `new_id` as it
// was. A container may not be named "LOCALS" (106).
dir_status dir_create_with_header(dir_conversation conversation, const inst_dirrec_header& header,
                                  const inst_dirrec& record, dir_object_id& new_id,
                                  std::int32_t entry_flags = 0,
                                  const dir_entry_source& source = nullptr);
dir_status dir_create_object(dir_conversation conversation, std::string_view name,
                             inst_dir_kind kind, std::int32_t flags, const inst_dirrec& record,
                             const dir_entry_source& members, const dir_entry_source& rights,
                             dir_object_id& new_id);

// Replaces the object's attributes; the link lists that no source is given for stay as they are.
dir_status dir_modify_with_header(dir_conversation conversation, dir_object_id id,
                                  const inst_dirrec_header& header, const inst_dirrec& record,
                                  std::int32_t entry_flags = 0,
                                  const dir_entry_source& source = nullptr);
dir_status dir_modify_object(dir_conversation conversation, dir_object_id id, std::string_view name,
                             inst_dir_kind kind, std::int32_t flags, const inst_dirrec& record,
                             const dir_entry_source& members, const dir_entry_source& rights);

// LOCALS is answered here, and lists its members with a listing of objects.
dir_status dir_fetch_with_header(dir_conversation conversation, dir_object_id id,
                                 inst_dirrec_header& header, inst_dirrec& record,
                                 std::int32_t list_flags = 0, const dir_list_sink& sink = nullptr);
struct dir_fetched {
    inst_dir_kind kind;
    std::int32_t flags;
    char name[65];
    dir_object_id owner;
    char owner_name[65];
};
dir_status dir_fetch_object(dir_conversation conversation, dir_object_id id, dir_fetched& fetched,
                            inst_dirrec& record, const dir_list_sink& members,
                            const dir_list_sink& rights);

dir_status dir_delete_object(dir_conversation conversation, dir_object_id id);

// Hands each hit to the sink: 0x1069 when there is none. Names that begin with "QV_" are the
// system's, and come only from a user search that asks for them.
dir_status dir_search_objects(dir_conversation conversation, std::int32_t first_limit,
                              std::int32_t second_limit,
                              std::span<const inst_dirrec_search> criteria,
                              const dir_hit_sink& sink);

dir_status dir_list_members(dir_conversation conversation, dir_object_id id,
                            const dir_member_sink& sink);
dir_status dir_list_objects(dir_conversation conversation, dir_object_id id,
                            const dir_object_sink& sink);
dir_status dir_link_objects(dir_conversation conversation, dir_object_id first,
                            dir_object_id second, dir_object_id third);

// The cluster, with its service bits when asked; the user, when a record is given; the attachment,
// to the consumer or thrown away; the server.
dir_status dir_fetch_cluster(dir_conversation conversation, inst_dirrec& cluster,
                             dir_object_id& cluster_id);
struct dir_cluster_fetch {
    inst_dirrec* cluster = nullptr;
    dir_object_id* cluster_id = nullptr;
    inst_dirrec* server = nullptr;
    dir_object_id* server_id = nullptr;
    std::uint32_t* service_bits = nullptr;
    inst_dirrec* user = nullptr;
    dir_object_id* user_id = nullptr;
    char (*user_name)[65] = nullptr;
    dc_consumer_fn attachment = nullptr;
};
dir_status dir_fetch_cluster(dir_conversation conversation, const dir_cluster_fetch& into);

struct dir_kind_and_name {
    char name[65];
    inst_dir_kind kind;
    std::uint8_t computer_number;  // of a user's mail server
    char text[65];                 // attribute 88 of a user
    dir_object_id owner;
    std::int32_t user_flag;  // attribute 104
    std::uint16_t value_16;  // attribute 155 of kind 5
};
dir_status dir_fetch_kind_and_name(dir_conversation conversation, dir_object_id id,
                                   dir_kind_and_name& out);
// Through the connection, which it opens, and once more after a communication error.
dir_status dir_fetch_kind_and_name_retrying(dir_object_id id, dir_kind_and_name& out);

// ---- The pieces that the commands are made of ----

dir_status dir_check_conversation(dir_conversation conversation);

dir_status dir_status_from_cmdif(dir_conversation conversation, cmdif_result result);
dir_status dir_finish(dir_conversation conversation, dir_status status);
// A zeroed block for one T: 0, or 9 when memory is short.
template <typename T>
dir_status dir_alloc(std::unique_ptr<T>& block) {
    block.reset(new (std::nothrow) T{});
    return block ? 0 : dir_no_memory;
}
dir_status dir_put_id_parameter(dir_conversation conversation, dir_object_id id);
dir_status dir_make_local_users_criterion(dc_obj_handle& object);
dir_status dir_make_children_criterion(dc_obj_handle& object, dir_object_id parent);
std::uint32_t dir_cluster_service_bits(dc_obj_handle cluster);
bool dir_user_masks_match(dc_obj_handle hit, std::uint32_t mask_1, std::uint32_t mask_2);
dir_status dir_disconnect_conversation(dir_conversation conversation);
std::uint8_t dir_conversation_version(dir_conversation conversation);
dir_status dir_read_kind2_result(dc_obj_handle object, inst_dirrec& record, dir_object_id& id,
                                 char (&name)[65]);

}  // namespace qv::installer
