// The directory's commands, over the client half of the command interface.
#include "installer/directory/client.h"

#include <algorithm>

#include <quillmarsh/dc_store.h>

#include "base/scope_exit.h"
#include "base/status.h"
#include "base/text.h"
#include "cmdif/state.h"
#include "installer/directory/attributes.h"
#include "obj/names.h"

namespace qv::installer {
namespace {

// The group that start() names for each command in this code; the codes below are sent within it.
constexpr std::int32_t directory_group = 0;

// The values go to the partner unchanged through cmdif_start_cmd, so they are part of the protocol
// and must not be renumbered.
enum command : std::int32_t {
    create = 1,
    modify = 2,
    remove = 3,
    fetch = 4,
    search = 5,
    list_members = 12,
    list_objects = 13,
    link = 14,
    fetch_cluster = 15,
    kind_and_name = 16,
};

// Tags of the structures around a parameter object. Zero is a real tag, which is why
// send_parameter uses -1 for a parameter without a structure.
constexpr std::int32_t object_tag = 0, criteria_tag = 1;
// Values of the structure tag in a list header, which tell fetch_results what the objects after it
// are.
constexpr std::int32_t members_follow = 2, rights_follow = 3;
constexpr std::string_view locals_name = "LOCALS";
dir_object_id none_id() {
    dir_object_id id;
    dir_set_none_id(id);
    return id;
}

dir_object_id locals_id() {
    dir_object_id id;
    dir_set_locals_id(id);
    return id;
}

dir_status from_dc(dc_error error) {
    return error == DC_OK ? 0 : dir_status(qv_rc_from_dc_rc(error));
}

// Both the kind and the exact name must match. A user named LOCALS, or a container named Locals,
// is an ordinary object.
bool is_locals_container(const inst_dirrec_header& header) {
    return header.kind == inst_dir_kind::container && field_text(header.name) == locals_name;
}

// Sends one parameter object, in a structure when a tag is given, and drops it.
dir_status send_parameter(dir_conversation conversation, dc_obj_handle& object,
                          std::int32_t tag = -1) {
    // The object is dropped whether or not the sending worked, so a caller gives it up by calling
    // this. A failure at any step skips the rest, including the end of the structure; dir_finish
    // then deals with the half-sent command.
    dir_status status = 0;
    if (tag >= 0)
        status = dir_status_from_cmdif(conversation, cmdif_start_structure(conversation, tag));
    if (status == 0)
        status = dir_status_from_cmdif(conversation, cmdif_put_cmd_parameter(conversation, object));
    if (status == 0 && tag >= 0)
        status = dir_status_from_cmdif(conversation, cmdif_end_structure(conversation));
    dc_drop(&object);
    return status;
}

dir_status start(dir_conversation conversation, std::int32_t code) {
    return dir_status_from_cmdif(conversation,
                                 cmdif_start_cmd(conversation, directory_group, code));
}

// Starts the command with `object` as its first parameter when the building of it left `status`
// at 0, and drops the object either way.
dir_status start_with(dir_conversation conversation, std::int32_t code, dc_obj_handle& object,
                      dir_status status, std::int32_t tag = -1) {
    if (status == 0)
        status = start(conversation, code);
    if (status == 0)
        status = send_parameter(conversation, object, tag);
    dc_drop(&object);
    return status;
}

// Commits the command and waits: 0 with results to read, or CMDIF_END in `ended`.
dir_status commit_and_wait(dir_conversation conversation, bool& ended) {
    // The end of the results at this point is not a failure but a command without any results. It
    // gets its own flag because dir_status_from_cmdif answers 0 for CMDIF_END as well, and a
    // caller must not read on after it.
    QV_TRY(dir_status_from_cmdif(conversation, cmdif_commit_cmd(conversation)));
    const cmdif_result result = cmdif_wait_cmd_result(conversation);
    ended = result == CMDIF_END;
    return ended ? 0 : dir_status_from_cmdif(conversation, result);
}

// The next result object; 0 with `ended` at END OF RESULT, and an attachment is a protocol error.
dir_status next_result(dir_conversation conversation, dc_obj_handle& object,
                       const dc_ident*& object_class, bool& ended) {
    // Both outputs are cleared first, so that a caller can drop the object after any outcome
    // without holding an old handle.
    object = 0;
    object_class = nullptr;
    const cmdif_result result = cmdif_get_result_parameter(conversation, &object, &object_class);
    ended = result == CMDIF_END;
    // Must be tested before the general conversion, which counts a waiting attachment as success
    // and would let the caller go on without an object.
    if (result == CMDIF_ATTACHMENT_NEXT)
        return QV_RC(QV_RC_PROTOCOL, 102);
    if (!ended && result == CMDIF_OK && object == 0)
        return QV_RC(QV_RC_PROTOCOL, 101);
    return ended ? 0 : dir_status_from_cmdif(conversation, result);
}

// The next result object of a command that owes one: END OF RESULT in its place is a protocol
// error.
dir_status owed_result(dir_conversation conversation, dc_obj_handle& object,
                       const dc_ident*& object_class) {
    bool ended = false;
    QV_TRY(next_result(conversation, object, object_class, ended));
    return ended ? dir_status(QV_RC(QV_RC_PROTOCOL, 103)) : 0;
}

// After the last result a command owes: END OF RESULT, and anything more is a protocol error.
dir_status expect_end(dir_conversation conversation) {
    // A surplus object is dropped unread. A real failure keeps its own status; only a call that
    // succeeded where the end was due becomes protocol error 103.
    dc_obj_handle extra = 0;
    const dc_ident* extra_class = nullptr;
    const cmdif_result last = cmdif_get_result_parameter(conversation, &extra, &extra_class);
    dc_drop(&extra);
    if (last == CMDIF_END)
        return 0;
    const dir_status status = dir_status_from_cmdif(conversation, last);
    return status != 0 ? status : dir_status(QV_RC(QV_RC_PROTOCOL, 103));
}

// Hands each result object up to END OF RESULT to `read`, which answers a status, and drops it
// after. Ends at the first failure.
template <typename Read>
dir_status for_each_result(dir_conversation conversation, Read read) {
    for (;;) {
        dc_obj_handle object = 0;
        const dc_ident* object_class = nullptr;
        bool ended = false;
        const dir_status status = next_result(conversation, object, object_class, ended);
        // Declared before the early return and before `read` runs, so the object is dropped on
        // each way out of this turn of the loop. A reader must therefore copy what it wants to
        // keep.
        const auto dropped = scope_exit([&] { dc_drop(&object); });
        if (status != 0 || ended)
            return status;
        QV_TRY(read(object, object_class));
    }
}

// Sends the command with one id as its parameter and hands each result object to `read`, which
// answers a status; the object is dropped after it. Ends at END OF RESULT or the first failure.
template <typename Read>
dir_status for_each_listed(dir_conversation conversation, std::int32_t code, dir_object_id id,
                           Read read) {
    // Each step runs only while the status is 0, and every path ends in dir_finish, which cleans
    // up after a failure. A sink that refuses an entry thus ends the command early instead of
    // leaving unread results on the conversation.
    dir_status status = start(conversation, code);
    if (status == 0)
        status = dir_put_id_parameter(conversation, id);
    bool ended = false;
    if (status == 0)
        status = commit_and_wait(conversation, ended);
    if (status == 0 && !ended)
        status = for_each_result(conversation, read);
    return dir_finish(conversation, status);
}

// Reads and drops the results up to END OF RESULT.
dir_status drain(dir_conversation conversation) {
    for (;;) {
        dc_obj_handle object = 0;
        const dc_ident* object_class = nullptr;
        const cmdif_result result =
            cmdif_get_result_parameter(conversation, &object, &object_class);
        dc_drop(&object);
        if (result == CMDIF_END)
            return 0;
        // An attachment has to be read like the objects around it before the next result can come.
        // Its header is fetched and dropped first, then the data goes to a consumer that takes
        // each piece and keeps nothing.
        if (result == CMDIF_ATTACHMENT_NEXT) {
            dc_obj_handle header = 0;
            QV_TRY(dir_status_from_cmdif(conversation,
                                         cmdif_get_result_atmt_header(conversation, 0, &header)));
            dc_drop(&header);
            QV_TRY(from_dc(dc_receive_attachment_consume(
                conversation, 0, [](const void*, std::int32_t) { return 0; })));
            continue;
        }
        QV_TRY(dir_status_from_cmdif(conversation, result));
    }
}

// A command whose results are not looked at.
dir_status run_without_results(dir_conversation conversation) {
    // Results that do arrive are still read to the end, which leaves the conversation ready for
    // the next command.
    bool ended = false;
    QV_TRY(commit_and_wait(conversation, ended));
    return ended ? 0 : drain(conversation);
}

// Keeps the sink's own answer as the detail of an application status, so the caller can tell its
// own refusal from a failure of the command.
dir_status sink_refused(int answer) {
    return dir_status(QV_RC(QV_RC_APPLICATION, answer));
}

// The sources and sinks of the command in hand, for the link adapters.
dir_status write_object_links(dc_obj_handle object, const inst_dirrec_header& header,
                              std::int32_t entry_flags, const dir_entry_source& source,
                              bool modifying) {
    // A modify writes placeholders even when there is no source, with entry flags of 0 in that
    // case. A create has no such step. The placeholders come before the links themselves.
    if (modifying)
        QV_TRY(dirrec_write_placeholders(object, header.kind, source ? entry_flags : 0));
    return source ? dirrec_write_links(object, entry_flags, source) : 0;
}

dir_status build_object(const inst_dirrec_header& header, const inst_dirrec& record, int mode,
                        std::int32_t entry_flags, const dir_entry_source& source,
                        dc_obj_handle& object) {
    // On success the caller owns the object and must send or drop it. A failure after dirrec_write
    // has made the object drops it here, so the caller has nothing to clean up.
    QV_TRY(dirrec_write(header.kind, record, mode, object));
    dir_status status = dir_put_text(object, attr::name.code, field_text(header.name));
    if (status == 0)
        status = dir_put_number(object, attr::flags.code, std::uint32_t(header.flags), 4);
    if (status == 0)
        status = write_object_links(object, header, entry_flags, source, mode == dirrec_modify);
    if (status != 0)
        dc_drop(&object);
    return status;
}

// Both sources in turn, as the types of a create or modify.
struct two_sources {
    std::int32_t flags = 0;
    dir_entry_source combined;
};

// The combined source holds references to both arguments, so they must outlive it; the callers
// here pass their own parameters and use it before returning. With neither source it stays empty
// and the flags stay 0, which write_object_links takes as no links.
two_sources combine(const dir_entry_source& members, const dir_entry_source& rights) {
    two_sources both;
    both.flags = (members ? dir_link::member : 0) | (rights ? dir_link::right : 0);
    if (both.flags == 0)
        return both;
    // A source answers 0 when it has no more entries. The members are asked first; at their 0 the
    // state switches to the rights for good. With two members and one right, the calls yield
    // member, member, right and then 0. Without members, the state starts on the rights.
    both.combined = [&members, &rights, on_rights = !members](dir_link_entry& entry) mutable {
        if (!on_rights) {
            const int answer = members(entry);
            // Any answer but 0, a negative one too, is passed on as it is, and the type is set
            // here so that a source need not set it.
            if (answer != 0) {
                entry.type = dir_link::member;
                return answer;
            }
            if (!rights)
                return 0;
            on_rights = true;
        }
        const int answer = rights(entry);
        entry.type = dir_link::right;
        return answer;
    };
    return both;
}

inst_dirrec_header header_of(std::string_view name, inst_dir_kind kind, std::int32_t flags) {
    inst_dirrec_header header{};
    header.kind = kind;
    header.flags = flags;
    set_field(header.name, name);
    return header;
}

// An entry of a fetch's list: LOCALS by its id, else by its class.
dir_status read_list_entry(dc_obj_handle object, const dc_ident* object_class, std::int32_t list,
                           dir_list_entry& entry) {
    // The entry is cleared first because only a rights entry gets a value in `right`, and a member
    // must show 0 there.
    entry = {};
    entry.type = list == rights_follow ? dir_list_rights_flag : dir_list_members_flag;
    entry.id = dc_id_of(object);
    // LOCALS is tested by id before the class is looked at, and its name comes from the constant,
    // not from the object.
    if (dir_is_locals_id(entry.id)) {
        entry.kind = inst_dir_kind::container;
        set_field(entry.name, locals_name);
    } else {
        QV_TRY(dirrec_kind_of_class(object_class, entry.kind));
        QV_TRY(dir_get_text(object, attr::name.code, entry.name));
    }
    if (list == rights_follow) {
        std::uint32_t right = 0;
        QV_TRY(dir_get_number(object, attr::right.code, right));
        // The number is read at 32 bits, and the low 16 are kept.
        entry.right = std::uint16_t(right);
    }
    return 0;
}

dir_status fetch_results(dir_conversation conversation, inst_dirrec_header& header,
                         inst_dirrec& record, std::int32_t list_flags, const dir_list_sink& sink) {
    // Tells what the next objects are, and changes only when a list header arrives. Zero, as at
    // the start, means the object's own record, so objects ahead of the first header go to
    // dirrec_read.
    std::int32_t list = 0;
    const auto read = [&](dc_obj_handle object, const dc_ident* object_class) -> dir_status {
        if (object_class->code == cls::list_header.code) {
            std::uint32_t follows = 0;
            QV_TRY(dir_get_number(object, attr::structure_tag.code, follows));
            list = std::int32_t(follows);
            return 0;
        }
        // List entries are decoded even when nobody wants them, so a malformed one fails the fetch
        // either way. Only the sink call depends on the sink and the flag for this list.
        if (list == members_follow || list == rights_follow) {
            dir_list_entry entry;
            QV_TRY(read_list_entry(object, object_class, list, entry));
            const int wanted =
                list == members_follow ? dir_list_members_flag : dir_list_rights_flag;
            if (sink && (list_flags & wanted))
                if (const int answer = sink(entry); answer < 0)
                    return sink_refused(answer);
            return 0;
        }
        const dir_entry_sink links = [&](const dir_link_entry& link) {
            dir_list_entry entry{};
            entry.type = link.type;
            entry.id = link.id;
            entry.right = std::uint16_t(link.value);
            // A link carries no class of its own, so the kind is taken from its id. An id whose
            // class has no kind is handed over with kind -1 rather than failing the fetch.
            if (dirrec_kind_of_class(dc_obj_type_of_id(link.id), entry.kind) != 0)
                entry.kind = inst_dir_kind(-1);
            return sink(entry);
        };
        // The sink test here is what lets `links` call the sink without a test of its own: without
        // one, dirrec_read gets flags of 0 and an empty function.
        return dirrec_read(object, object_class, header, record, sink ? 0xFF : 0,
                           sink ? links : dir_entry_sink());
    };
    return for_each_result(conversation, read);
}

dir_status fetch_locals(dir_conversation conversation, inst_dirrec_header& header,
                        inst_dirrec& record, std::int32_t list_flags, const dir_list_sink& sink) {
    // Header and record of LOCALS are made up here, with no fetch command sent. Only when members
    // are asked for does the conversation get used, for a list of the objects under the LOCALS id.
    header = {};
    header.kind = inst_dir_kind::container;
    set_field(header.name, locals_name);
    set_field(header.owner_name, "SYSTEM");
    header.owner = none_id();
    record = inst_dirrec();
    record.container.container_type = 1;
    if (!(list_flags & dir_list_members_flag))
        return 0;
    // These entries come through dir_list_objects, so its rule applies here too: names that start
    // with QV_ are left out.
    return dir_list_objects(conversation, locals_id(), [&](const dir_object_entry& object) {
        if (!sink)
            return 0;
        dir_list_entry entry{};
        entry.type = dir_list_members_flag;
        entry.id = object.id;
        entry.kind = object.kind;
        set_field(entry.name, field_text(object.name));
        return sink(entry);
    });
}

// What a search notes from its criteria records.
struct search_view {
    bool show_system_names = false, show_user_containers = false;
    std::uint32_t mask_1 = 0, mask_2 = 0;
    bool deliver_locals = false;
};

search_view view_of(std::span<const inst_dirrec_search> criteria, bool with_sink) {
    search_view view;
    bool saw_container = false;
    for (const inst_dirrec_search& record : criteria) {
        if (record.kind == inst_dir_kind::user) {
            // Only user criteria with an account of 0 widen what is shown. One with a local user
            // flag shows the system names, one without shows the user containers; a search can
            // hold both and then shows both.
            if (record.user.account == 0) {
                if (record.user.local_user != 0)
                    view.show_system_names = true;
                else
                    view.show_user_containers = true;
            }
            // A later criterion with a mask replaces an earlier one, and a mask of 0 changes
            // nothing. Masks 0x1, 0 and 0x4 in turn leave 0x4. The masks are not added together.
            if (record.user.mask_1 != 0)
                view.mask_1 = std::uint32_t(record.user.mask_1);
            if (record.user.mask_2 != 0)
                view.mask_2 = std::uint32_t(record.user.mask_2);
        }
        // LOCALS is only wanted when containers are searched for and there is a sink to take it.
        if (record.kind == inst_dir_kind::container && !saw_container) {
            saw_container = true;
            view.deliver_locals = with_sink;
        }
    }
    return view;
}

dir_status search_results(dir_conversation conversation, const search_view& view,
                          const dir_hit_sink& sink) {
    // The masks are tested on this side, on each user that comes back, so the partner can send
    // hits and the search still end without a match.
    const bool masked = view.mask_1 != 0 || view.mask_2 != 0;
    bool matched = false;
    const auto read = [&](dc_obj_handle object, const dc_ident* object_class) -> dir_status {
        dir_search_entry entry{};
        entry.id = dc_id_of(object);
        QV_TRY(dirrec_kind_of_class(object_class, entry.kind));
        QV_TRY(dir_get_text(object, attr::name.code, entry.name));
        QV_TRY(dir_get_id(object, attr::owner.code, entry.owner));
        std::uint32_t value = 0;
        QV_TRY(dir_get_number(object, attr::object_value.code, value));
        entry.value = std::int32_t(value);
        if (!sink)
            return 0;
        const std::string_view name = field_text(entry.name);
        // The longer prefix has to be tested first, since QV_USERS also begins with QV_ and would
        // otherwise follow the rule for system names. Hidden hits are skipped without an error,
        // and the reading goes on.
        if (starts_ignoring_case(name, "QV_USERS")) {
            if (!view.show_user_containers)
                return 0;
        } else if (starts_ignoring_case(name, "QV_") && !view.show_system_names) {
            return 0;
        }
        // Only users are held against the masks; other kinds pass straight to the sink.
        if (entry.kind == inst_dir_kind::user && masked) {
            if (!dir_user_masks_match(object, view.mask_1, view.mask_2))
                return 0;
            matched = true;
        }
        const int answer = sink(entry);
        return answer < 0 ? sink_refused(answer) : 0;
    };
    QV_TRY(for_each_result(conversation, read));
    // With masks set, at least one user must have matched. Hits of other kinds may have reached
    // the sink and the answer is still dir_no_hits.
    return masked && !matched ? dir_no_hits : 0;
}

// A result without an id is a failure for a create, so the missing item becomes DC_ERR_NO_ID
// rather than an empty id. The caller's id is written only on success.
dir_status get_new_id(dc_obj_handle object, dir_object_id& new_id) {
    dir_object_id id = dc_null_id();
    std::int32_t length = sizeof id;
    const dc_error error = dc_get_attr(object, &attr::object_id, &id, &length);
    if (error != DC_OK)
        return from_dc(error == DC_ERR_NO_ITEM ? DC_ERR_NO_ID : error);
    new_id = id;
    return 0;
}

}  // namespace

dir_status dir_check_conversation(dir_conversation conversation) {
    // So that a status taken from it later is this command's.
    cmdif::state().system_error = QV_RC_OK;
    return dc_conv_state(conversation) == DC_CONV_UNUSED ? dir_unusable_conversation : 0;
}

dir_status dir_status_from_cmdif(dir_conversation conversation, cmdif_result result) {
    // The four good results all become 0, so a caller that must tell the end or an attachment from
    // an object has to look at the result before converting it.
    switch (result) {
    case CMDIF_OK:
    case CMDIF_ATTACHMENT_NEXT:
    case CMDIF_OBJECT_NEXT:
    case CMDIF_END: return 0;
    case CMDIF_PARTNER_ERROR:
    case CMDIF_PARTNER_ABORTED: return dir_status(cmdif_qv_rc_from_cmd_error(conversation, result));
    case CMDIF_SYSTEM_ERROR: return dir_status(cmdif_last_system_error());
    default: return dir_status(result);
    }
}

// The common way out of a command. Success passes straight through; a failure aborts the command
// in progress, and a communication failure also deallocates the conversation. Callers return its
// answer and do nothing more with the conversation.
dir_status dir_finish(dir_conversation conversation, dir_status status) {
    if (status == 0)
        return 0;
    if ((status & dir_class_mask) != QV_RC_COMMUNICATION) {
        // A status with any of these bits set is returned as it is, with no abort.
        if (status & 0xF000)
            return status;
        const cmdif_result aborted = cmdif_client_abort_cmd(conversation, qv_rc(status));
        // The abort worked, so the conversation stays allocated and the original status is
        // returned. One of class QV_RC_INTERNAL keeps its detail but gets class
        // QV_RC_INITIALISATION.
        if (aborted != CMDIF_SYSTEM_ERROR)
            return (status & dir_class_mask) == QV_RC_INTERNAL
                       ? (status & ~dir_class_mask) | QV_RC_INITIALISATION
                       : status;
        // The abort itself failed in the system, and that newer failure replaces the first one. If
        // it is about communication, the conversation is deallocated below, otherwise it is left
        // allocated.
        status = dir_status(cmdif_last_system_error());
        if ((status & dir_class_mask) != QV_RC_COMMUNICATION)
            return status;
    }
    // The handle is a copy, so the caller's variable keeps its old value and must not be used for
    // further commands after a communication status.
    dc_conv_handle handle = conversation;
    dc_conv_deallocate(&handle, 1);
    return status;
}

dir_status dir_put_id_parameter(dir_conversation conversation, dir_object_id id) {
    dc_obj_handle object = 0;
    QV_TRY(from_dc(dc_create(&cls::id_parameter, &object)));
    const dc_error error = dc_put_attr(object, &attr::object_id, &id, sizeof id);
    // Only a failed put needs a drop here, since send_parameter drops the object on every path.
    if (error != DC_OK) {
        dc_drop(&object);
        return from_dc(error);
    }
    return send_parameter(conversation, object);
}

dir_status dir_create_with_header(dir_conversation conversation, const inst_dirrec_header& header,
                                  const inst_dirrec& record, dir_object_id& new_id,
                                  std::int32_t entry_flags, const dir_entry_source& source) {
    QV_TRY(dir_check_conversation(conversation));
    // The LOCALS container exists without being stored as an object, so a second one is refused
    // before anything is built or sent.
    if (is_locals_container(header))
        return dir_exists_already;
    dc_obj_handle object = 0;
    QV_TRY(build_object(header, record, dirrec_create, entry_flags, source, object));
    dir_status status = start_with(conversation, create, object, 0, object_tag);
    bool ended = false;
    if (status == 0)
        status = commit_and_wait(conversation, ended);
    // The new id is copied out of each result object; should there be several, the last one stays.
    // When the command ends without results, new_id is left as the caller had it.
    if (status == 0 && !ended)
        status = for_each_result(conversation, [&](dc_obj_handle result, const dc_ident*) {
            return get_new_id(result, new_id);
        });
    return dir_finish(conversation, status);
}

dir_status dir_create_object(dir_conversation conversation, std::string_view name,
                             inst_dir_kind kind, std::int32_t flags, const inst_dirrec& record,
                             const dir_entry_source& members, const dir_entry_source& rights,
                             dir_object_id& new_id) {
    // The combined source refers to `members` and `rights`, which stay alive until the call below
    // returns.
    const two_sources both = combine(members, rights);
    return dir_create_with_header(conversation, header_of(name, kind, flags), record, new_id,
                                  both.flags, both.combined);
}

dir_status dir_modify_with_header(dir_conversation conversation, dir_object_id id,
                                  const inst_dirrec_header& header, const inst_dirrec& record,
                                  std::int32_t entry_flags, const dir_entry_source& source) {
    QV_TRY(dir_check_conversation(conversation));
    // The order of these tests decides which status comes back. A container header named LOCALS
    // for the LOCALS id answers dir_exists_already, because the name is tested before that id. All
    // three tests come before the object is built, so they have nothing to drop.
    if (dir_is_none_id(id))
        return dir_reserved_id;
    if (is_locals_container(header))
        return dir_exists_already;
    if (dir_is_locals_id(id))
        return dir_reserved_id;
    dc_obj_handle object = 0;
    QV_TRY(build_object(header, record, dirrec_modify, entry_flags, source, object));
    // The id is set while the arguments are worked out, before the command starts. If that fails,
    // start_with sends nothing and only drops the object, and dir_finish gets the status.
    dir_status status =
        start_with(conversation, modify, object, from_dc(dc_put_id(object, id)), object_tag);
    if (status == 0)
        status = run_without_results(conversation);
    return dir_finish(conversation, status);
}

dir_status dir_modify_object(dir_conversation conversation, dir_object_id id, std::string_view name,
                             inst_dir_kind kind, std::int32_t flags, const inst_dirrec& record,
                             const dir_entry_source& members, const dir_entry_source& rights) {
    const two_sources both = combine(members, rights);
    return dir_modify_with_header(conversation, id, header_of(name, kind, flags), record,
                                  both.flags, both.combined);
}

dir_status dir_fetch_with_header(dir_conversation conversation, dir_object_id id,
                                 inst_dirrec_header& header, inst_dirrec& record,
                                 std::int32_t list_flags, const dir_list_sink& sink) {
    QV_TRY(dir_check_conversation(conversation));
    // The three special ids are answered without a fetch command: none as no object, a zero length
    // as an empty id, and LOCALS from constants. None is tested first, so it keeps its own status.
    if (dir_is_none_id(id))
        return dir_no_object;
    if (id.length == 0)
        return dir_empty_id;
    if (dir_is_locals_id(id))
        return fetch_locals(conversation, header, record, list_flags, sink);

    dc_obj_handle object = 0;
    QV_TRY(from_dc(dc_create(&cls::fetch_parameter, &object)));
    const std::uint32_t zero = 0, flags = std::uint32_t(list_flags);
    // The three puts form a chain in which the first failure stops the rest. start_with then
    // receives the failed status, sends nothing and drops the object, so no drop is needed here.
    dir_status status = from_dc(dc_put_attr(object, &attr::object_id, &id, sizeof id));
    if (status == 0)
        status = from_dc(dc_put_attr(object, &attr::retrieve_value, &zero, 4));
    if (status == 0)
        status = from_dc(dc_put_attr(object, &attr::list_flags, &flags, 4));
    status = start_with(conversation, fetch, object, status);
    bool ended = false;
    if (status == 0)
        status = commit_and_wait(conversation, ended);
    // A fetch that ends at once answers 0 and leaves header and record as the caller passed them.
    if (status == 0 && !ended)
        status = fetch_results(conversation, header, record, list_flags, sink);
    return dir_finish(conversation, status);
}

dir_status dir_fetch_object(dir_conversation conversation, dir_object_id id, dir_fetched& fetched,
                            inst_dirrec& record, const dir_list_sink& members,
                            const dir_list_sink& rights) {
    inst_dirrec_header header{};
    const std::int32_t flags =
        (members ? dir_list_members_flag : 0) | (rights ? dir_list_rights_flag : 0);
    // One sink takes both lists and passes each entry on by its type. Anything that is not a right
    // goes to `members`, and an entry whose sink is empty is accepted and ignored.
    const dir_list_sink sink = [&](const dir_list_entry& entry) {
        const dir_list_sink& chosen = entry.type == dir_list_rights_flag ? rights : members;
        return chosen ? chosen(entry) : 0;
    };
    // With neither sink, the flags are 0 and an empty sink goes down, so no entry is built for a
    // link.
    const dir_status status =
        dir_fetch_with_header(conversation, id, header, record, flags, flags ? sink : nullptr);
    // Copied whatever the status is. The header starts out zeroed, so after an early failure the
    // fields are empty rather than left over from before.
    fetched.kind = header.kind;
    fetched.flags = header.flags;
    set_field(fetched.name, field_text(header.name));
    fetched.owner = header.owner;
    set_field(fetched.owner_name, field_text(header.owner_name));
    return status;
}

dir_status dir_delete_object(dir_conversation conversation, dir_object_id id) {
    QV_TRY(dir_check_conversation(conversation));
    // Neither id stands for a stored object that could be deleted, so no command is started.
    if (dir_is_none_id(id) || dir_is_locals_id(id))
        return dir_reserved_id;
    dir_status status = start(conversation, remove);
    if (status == 0)
        status = dir_put_id_parameter(conversation, id);
    if (status == 0)
        status = run_without_results(conversation);
    return dir_finish(conversation, status);
}

dir_status dir_search_objects(dir_conversation conversation, std::int32_t first_limit,
                              std::int32_t second_limit,
                              std::span<const inst_dirrec_search> criteria,
                              const dir_hit_sink& sink) {
    QV_TRY(dir_check_conversation(conversation));
    // Tested before the header object is created, so a search without criteria sends nothing.
    if (criteria.empty())
        return dir_no_criteria;
    const search_view view = view_of(criteria, bool(sink));

    dc_obj_handle header = 0;
    QV_TRY(from_dc(dc_create(&cls::search_header, &header)));
    const auto first = std::uint32_t(first_limit), second = std::uint32_t(second_limit);
    dir_status status = from_dc(dc_put_attr(header, &attr::maximum_hits, &first, 4));
    if (status == 0)
        status = from_dc(dc_put_attr(header, &attr::time_limit, &second, 4));
    // The header goes first and without a structure; each criterion follows as a parameter of its
    // own under criteria_tag.
    status = start_with(conversation, search, header, status);
    bool locals_delivered = false;
    for (const inst_dirrec_search& record : criteria) {
        if (status != 0)
            break;
        dc_obj_handle criterion = 0;
        status = dirrec_write_criteria(criterion, record);
        if (status == 0)
            status = send_parameter(conversation, criterion, criteria_tag);
        // LOCALS is handed over as soon as the first container criterion is sent, before the
        // commit. The sink therefore sees it ahead of any hit from the partner, even if the
        // command fails later, and is called while the command is still being put together. A
        // refusal ends the loop and aborts the search.
        if (status == 0 && view.deliver_locals && !locals_delivered &&
            record.kind == inst_dir_kind::container) {
            locals_delivered = true;
            dir_search_entry entry{};
            entry.id = locals_id();
            entry.kind = inst_dir_kind::container;
            set_field(entry.name, locals_name);
            entry.owner = none_id();
            if (const int answer = sink(entry); answer < 0)
                status = sink_refused(answer);
        }
    }
    bool ended = false;
    if (status == 0)
        status = commit_and_wait(conversation, ended);
    if (status == 0)
        status = ended ? dir_no_hits : search_results(conversation, view, sink);
    // The sink already has LOCALS, so finding nothing else is not an empty search and becomes 0.
    // Other failures keep their status.
    if (locals_delivered && (status & dir_class_mask) == dir_no_entries_found)
        status = 0;
    return dir_finish(conversation, status);
}

dir_status dir_list_members(dir_conversation conversation, dir_object_id id,
                            const dir_member_sink& sink) {
    QV_TRY(dir_check_conversation(conversation));
    if (dir_is_none_id(id))
        return dir_reserved_id;
    // Without a sink there is nobody to tell, so the command is not sent at all.
    if (!sink)
        return 0;
    return for_each_listed(
        conversation, list_members, id, [&](dc_obj_handle object, const dc_ident* object_class) {
            dir_member_entry entry{};
            entry.id = dc_id_of(object);
            dir_status status = dir_get_text(object, attr::name.code, entry.name);
            if (status == 0)
                status = dir_get_id(object, attr::owner.code, entry.owner);
            // A member may be of a class without a description, such as a user.
            if (status == 0 && def_rule_of_code(object_class->code, attr::description.code))
                status = dir_get_text(object, attr::description.code, entry.description);
            if (status == 0)
                if (const int answer = sink(entry); answer < 0)
                    status = sink_refused(answer);
            return status;
        });
}

dir_status dir_list_objects(dir_conversation conversation, dir_object_id id,
                            const dir_object_sink& sink) {
    QV_TRY(dir_check_conversation(conversation));
    if (dir_is_none_id(id))
        return dir_reserved_id;
    if (!sink)
        return 0;
    // One entry, held on the heap, serves the whole list and is cleared for each object. A sink
    // gets a reference to it and must copy what it wants to keep past its return.
    std::unique_ptr<dir_object_entry> entry;
    QV_TRY(dir_alloc(entry));
    return for_each_listed(
        conversation, list_objects, id, [&](dc_obj_handle object, const dc_ident* object_class) {
            *entry = {};
            entry->id = dc_id_of(object);
            dir_status status = dirrec_kind_of_class(object_class, entry->kind);
            // Users and typed references are read in full, which fills the record and takes the
            // name from the header. For other kinds only the name is read and the record stays as
            // cleared.
            if (status == 0 && (entry->kind == inst_dir_kind::user ||
                                entry->kind == inst_dir_kind::typed_reference)) {
                inst_dirrec_header header{};
                status = dirrec_read(object, object_class, header, entry->record);
                set_field(entry->name, field_text(header.name));
            } else if (status == 0) {
                status = dir_get_text(object, attr::name.code, entry->name);
            }
            // The prefix is compared with case here, while a search ignores case: qv_x is listed
            // but hidden in a search. Hidden objects are skipped and the list goes on.
            if (status == 0 && !field_text(entry->name).starts_with("QV_"))
                if (const int answer = sink(*entry); answer < 0)
                    status = sink_refused(answer);
            return status;
        });
}

dir_status dir_link_objects(dir_conversation conversation, dir_object_id first,
                            dir_object_id second, dir_object_id third) {
    QV_TRY(dir_check_conversation(conversation));
    // Only the first id is tested here; the other two are sent as they are.
    if (dir_is_none_id(first))
        return dir_reserved_id;
    dir_status status = start(conversation, link);
    // The ids are sent in this order, one parameter each, and their position is the only thing
    // that tells them apart. After a failure the loop sends nothing more.
    for (const dir_object_id& id : {first, second, third})
        if (status == 0)
            status = dir_put_id_parameter(conversation, id);
    if (status == 0)
        status = run_without_results(conversation);
    return dir_finish(conversation, status);
}

dir_status dir_fetch_cluster(dir_conversation conversation, inst_dirrec& cluster,
                             dir_object_id& cluster_id) {
    // For callers that want only the cluster. The server's record is still due in the results, so
    // it is read into locals and forgotten.
    dir_cluster_fetch into;
    inst_dirrec server;
    dir_object_id server_id = dc_null_id();
    into.cluster = &cluster;
    into.cluster_id = &cluster_id;
    into.server = &server;
    into.server_id = &server_id;
    return dir_fetch_cluster(conversation, into);
}

namespace {

dir_status read_cluster_results(dir_conversation conversation, const dir_cluster_fetch& into) {
    // Reads one object that must be there and fills only the outputs that are not null. Without a
    // record to fill, the object is still decoded into a local one, so a bad object fails the
    // fetch even when nobody wants it.
    const auto read_one = [&](inst_dirrec* record, dir_object_id* id, char(*name)[65],
                              std::uint32_t* bits) -> dir_status {
        dc_obj_handle object = 0;
        const dc_ident* object_class = nullptr;
        QV_TRY(owed_result(conversation, object, object_class));
        const auto dropped = scope_exit([&] { dc_drop(&object); });
        inst_dirrec_header header{};
        inst_dirrec scratch;
        QV_TRY(dirrec_read(object, object_class, header, record ? *record : scratch));
        if (id)
            *id = dc_id_of(object);
        if (name)
            set_field(*name, field_text(header.name));
        if (bits)
            *bits = dir_cluster_service_bits(object);
        return 0;
    };
    // The results have a fixed order: cluster, user when asked for, attachment, server, end.
    // Reading them out of turn breaks the command. If into.user is null and another object comes
    // where the attachment is due, the answer is protocol error 102.
    QV_TRY(read_one(into.cluster, into.cluster_id, nullptr, into.service_bits));
    if (into.user)
        QV_TRY(read_one(into.user, into.user_id, into.user_name, nullptr));

    dc_obj_handle header = 0;
    // Asked for directly, since next_result counts an attachment as a protocol error. The header
    // is of no use here, but it has to be taken before the data.
    const cmdif_result result = cmdif_get_result_atmt_header(conversation, 0, &header);
    dc_drop(&header);
    if (result != CMDIF_OK)
        return result == CMDIF_OBJECT_NEXT || result == CMDIF_END
                   ? QV_RC(QV_RC_PROTOCOL, 102)
                   : dir_status_from_cmdif(conversation, result);
    // The data is always read to get to the server object behind it; without a consumer from the
    // caller it is thrown away.
    const dc_consumer_fn consumer =
        into.attachment ? into.attachment : [](const void*, std::int32_t) { return 0; };
    QV_TRY(from_dc(dc_receive_attachment_consume(conversation, 0, consumer)));
    QV_TRY(read_one(into.server, into.server_id, nullptr, nullptr));
    return expect_end(conversation);
}

}  // namespace

dir_status dir_fetch_cluster(dir_conversation conversation, const dir_cluster_fetch& into) {
    QV_TRY(dir_check_conversation(conversation));
    dir_status status = start(conversation, fetch_cluster);
    bool ended = false;
    if (status == 0)
        status = commit_and_wait(conversation, ended);
    // This command owes results, so an immediate end is a protocol error, where the list commands
    // take it as an empty list.
    if (status == 0)
        status = ended ? dir_status(QV_RC(QV_RC_PROTOCOL, 103))
                       : read_cluster_results(conversation, into);
    return dir_finish(conversation, status);
}

dir_status dir_fetch_kind_and_name(dir_conversation conversation, dir_object_id id,
                                   dir_kind_and_name& out) {
    QV_TRY(dir_check_conversation(conversation));
    if (dir_is_none_id(id))
        return dir_reserved_id;
    // These fields are filled only for some kinds, so they are reset first and read as empty for
    // the others. Kind, name and owner are written once their value is known.
    out.computer_number = 0;
    out.text[0] = '\0';
    out.user_flag = 0;
    out.value_16 = 0;
    if (dir_is_locals_id(id)) {
        out.kind = inst_dir_kind::container;
        set_field(out.name, locals_name);
        out.owner = none_id();
        return 0;
    }
    dir_status status = start(conversation, kind_and_name);
    if (status == 0)
        status = dir_put_id_parameter(conversation, id);
    bool ended = false;
    if (status == 0)
        status = commit_and_wait(conversation, ended);
    if (status == 0 && ended)
        status = QV_RC(QV_RC_PROTOCOL, 103);
    // Set when the first object says that a second one follows; the second can only be read after
    // the first is done.
    bool read_server = false;
    if (status == 0) {
        dc_obj_handle object = 0;
        const dc_ident* object_class = nullptr;
        status = owed_result(conversation, object, object_class);
        if (status == 0)
            status = dirrec_kind_of_class(object_class, out.kind);
        if (status == 0)
            status = dir_get_text(object, attr::name.code, out.name);
        if (status == 0)
            status = dir_get_id(object, attr::owner.code, out.owner);
        std::uint32_t value = 0;
        if (status == 0 && out.kind == inst_dir_kind::typed_reference) {
            status = dir_get_number(object, attr::reference_type.code, value);
            out.value_16 = std::uint16_t(value);
        }
        if (status == 0 && out.kind == inst_dir_kind::user) {
            // The further attributes are read only for a user whose flag is not 0; for other users
            // the text stays empty.
            status = dir_get_number(object, attr::local_user.code, value);
            out.user_flag = std::int32_t(value);
            dir_object_id server = dc_null_id();
            std::uint32_t type = 0;
            if (status == 0 && out.user_flag != 0)
                status = dir_get_text(object, 88, out.text);
            if (status == 0 && out.user_flag != 0)
                status = dir_get_id(object, attr::mail_server.code, server);
            if (status == 0 && out.user_flag != 0)
                status = dir_get_number(object, attr::user_type.code, type);
            // A second object is expected only for a user with a server id and with bit 0x2 in its
            // type. A type of 0x3 qualifies and 0x1 does not. `server` and `type` start empty, so
            // a user without the flag never qualifies.
            read_server = status == 0 && server.length != 0 && (type & 0x2);
        }
        dc_drop(&object);
    }
    if (status == 0 && read_server) {
        dc_obj_handle object = 0;
        const dc_ident* object_class = nullptr;
        status = owed_result(conversation, object, object_class);
        std::uint32_t number = 0;
        if (status == 0)
            status = dir_get_number(object, attr::computer_number.code, number);
        // Cut to one byte; a failure before the number was read gives 0.
        out.computer_number = std::uint8_t(number);
        dc_drop(&object);
    }
    // Nothing may be left over, which also catches a second object that the first did not
    // announce.
    if (status == 0)
        status = expect_end(conversation);
    return dir_finish(conversation, status);
}

// Builds a select for users whose local user attribute is 1: the value goes in first and finish()
// adds its equal operator. On success the caller owns the object, and after a failure it has been
// dropped.
dir_status dir_make_local_users_criterion(dc_obj_handle& object) {
    QV_TRY(from_dc(dc_create(&cls::user, &object)));
    dir_criterion_writer writer(object);
    dir_status status = from_dc(dc_exe_make_cmd(object, DC_MODE_SELECT));
    if (status == 0)
        status = writer.value_32(attr::local_user.code, 1);
    if (status == 0)
        status = writer.finish();
    if (status != 0)
        dc_drop(&object);
    return status;
}

dir_status dir_make_children_criterion(dc_obj_handle& object, dir_object_id parent) {
    QV_TRY(from_dc(dc_create(&cls::container, &object)));
    dir_criterion_writer writer(object);
    dir_status status = from_dc(dc_exe_make_cmd(object, DC_MODE_SELECT));
    // The parent is matched against the member attribute of containers. A parent id of zero length
    // puts nothing, and the select is then left without a condition.
    if (status == 0)
        status = writer.id(attr::member.code, parent);
    if (status == 0)
        status = writer.finish();
    if (status != 0)
        dc_drop(&object);
    return status;
}

// Folds several attributes of a cluster into one word of flags. A cluster with memo and fax
// gateways gives 0x2 | 0x8 = 0xA, and an enterprise directory level makes it 0x4A.
std::uint32_t dir_cluster_service_bits(dc_obj_handle cluster) {
    struct bit_row {
        std::int32_t attribute;
        std::uint32_t bit;
    };
    static constexpr bit_row rows[] = {
        {attr::x400_gateways.code, 0x1}, {136, 0x4},  {attr::memo_gateways.code, 0x2},
        {attr::fax_gateways.code, 0x8},  {133, 0x10},
    };
    std::uint32_t bits = 0;
    for (const bit_row& row : rows) {
        std::uint32_t value = 0;
        // An attribute that is missing or cannot be read leaves its bit at 0, so the answer never
        // reports a failure.
        if (dir_get_number(cluster, row.attribute, value) == 0 && value != 0)
            bits |= row.bit;
    }
    std::uint32_t level = 0;
    if (dir_get_number(cluster, attr::directory_level.code, level) == 0 &&
        (level == directory_level::enterprise_slave || level == directory_level::enterprise_master))
        bits |= 0x40;
    return bits;
}

// All bits of a mask must be set in the hit, not just one: with mask 0x6 a value of 0x7 matches
// and 0x2 does not. A mask of 0 is not tested, and an attribute that cannot be read counts as no
// match.
bool dir_user_masks_match(dc_obj_handle hit, std::uint32_t mask_1, std::uint32_t mask_2) {
    std::uint32_t value = 0;
    if (mask_1 != 0 &&
        (dir_get_number(hit, attr::mask_1.code, value) != 0 || (value & mask_1) != mask_1))
        return false;
    if (mask_2 != 0 &&
        (dir_get_number(hit, attr::mask_2.code, value) != 0 || (value & mask_2) != mask_2))
        return false;
    return true;
}

dir_status dir_disconnect_conversation(dir_conversation conversation) {
    // The disconnect works on a copy of the handle, so the caller's own variable does not change
    // and should be forgotten. The answer is 0 whatever the disconnect reports.
    dc_conv_handle handle = conversation;
    dc_disconnect(&handle);
    return 0;
}

std::uint8_t dir_conversation_version(dir_conversation conversation) {
    return dc_conv_version(conversation);
}

dir_status dir_read_kind2_result(dc_obj_handle object, inst_dirrec& record, dir_object_id& id,
                                 char (&name)[65]) {
    inst_dirrec_header header{};
    // The class is given as cls::reference and not taken from the object, so the caller must pass
    // an object of that class. The object stays the caller's to drop, and id and name are written
    // only when the record could be read.
    QV_TRY(dirrec_read(object, &cls::reference, header, record));
    id = dc_id_of(object);
    set_field(name, field_text(header.name));
    return 0;
}

}  // namespace qv::installer
