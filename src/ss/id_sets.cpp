// Id sets as attachments, and the temporary files of a member.
#include <algorithm>
#include <cstring>

#include "base/status.h"
#include "objid/id_format.h"
#include "platform/directory.h"
#include "ss/exchange.h"
#include "ss/id_set_file.h"
#include "ss/request_format.h"

namespace qv::ss {
namespace {

// Moves id sets over the current conversation as attachment 1, and makes the temporary files of
// "tq". ss_send_set and ss_receive_set store their arguments in the one static transfer, which the
// attachment callbacks then read and update, so only one such transfer can run at a time. A set
// can also be written to a file first: create opens it, write_member appends a member per call,
// and set_send transmits and deletes it. Both ways lay out a member through put_member, so a
// receiver sees the same bytes.
constexpr const char* module = "ssinside";
constexpr const char* temporary_directory = "tq";
constexpr std::size_t longest_path = 128;

// The set that is being sent or received; a provider and a consumer get no arguments of ours.
struct set_transfer {
    dc_set_handle set = 0;
    bool values = false;
    // Null before the first member and null again after the last one.
    dc_object_id cursor{};
    bool done = false;
    // The store's error that stopped the provider, kept apart from the status of the conversation.
    dc_error failure = DC_OK;
    byte_vector carried;  // the start of a member that the next piece completes
    std::vector<std::pair<dc_object_id, std::uint32_t>> received;
};

set_transfer transfer;

void put_member(byte_writer& out, dc_object_id id, std::uint32_t value, bool values) {
    // The zeroed buffer makes each member equally long: an id of length 8 goes out as its 8 bytes
    // and 8 zeros.
    std::uint8_t bytes[DC_ID_SIZE]{};
    std::memcpy(bytes, id.bytes, std::size_t(std::clamp<std::int32_t>(id.length, 0, DC_ID_SIZE)));
    out.put(bytes_of(bytes));
    if (values)
        out.write(be16(std::uint16_t(value)));
}

std::int32_t provide_members(void* to, std::int32_t room) {
    byte_writer out(writable_bytes_at(to, std::size_t(room)));
    const std::size_t size = member_size(transfer.values);
    // Only whole members are put in a piece. With values, a room of 50 takes two members of 18
    // bytes and leaves 14 bytes unused.
    while (!transfer.done && out.room() >= size) {
        std::uint32_t value = 0;
        if (const dc_error rc = dc_set_get_next(transfer.set, &transfer.cursor, &value)) {
            transfer.failure = rc;
            return -1;
        }
        // The null cursor is also the starting position, so the end must be remembered in done;
        // otherwise the next call would begin the set again.
        if (dc_id_is_null(transfer.cursor)) {
            transfer.done = true;
            break;
        }
        put_member(out, transfer.cursor, value, transfer.values);
    }
    return std::int32_t(out.written().size());
}

void take_member(byte_view member) {
    byte_reader in(member);
    dc_object_id id{};
    dc_id_from_bytes(&id, in.take(DC_ID_SIZE).data(), DC_ID_SIZE);
    dc_id_expand(&id);
    const std::uint32_t value = transfer.values ? std::uint32_t(in.read<be16>()) : 0;
    transfer.received.emplace_back(id, value);
}

// Pieces may break off inside a member. With 18-byte members, a piece of 40 bytes gives two
// members and carries 4 bytes; the next piece must first supply the missing 14.
std::int32_t consume_members(const void* data, std::int32_t length) {
    const std::size_t size = member_size(transfer.values);
    byte_view bytes = bytes_at(data, std::size_t(length));
    if (!transfer.carried.empty()) {
        const std::size_t wanted = std::min(size - transfer.carried.size(), bytes.size());
        append(transfer.carried, bytes.first(wanted));
        bytes = bytes.subspan(wanted);
        // Even this piece did not complete the member, so it stays carried for the next call.
        if (transfer.carried.size() < size)
            return 0;
        take_member(transfer.carried);
        transfer.carried.clear();
    }
    for (; bytes.size() >= size; bytes = bytes.subspan(size))
        take_member(bytes.first(size));
    append(transfer.carried, bytes);
    return 0;
}

}  // namespace

std::int32_t ss_send_set(dc_set_handle set, bool values) {
    transfer = {.set = set, .values = values, .cursor = dc_null_id()};
    const dc_conv_handle conversation = current_conversation();
    QV_TRY(SS_CHECKED(dc_send_open_attachment(conversation, set_attachment), module));
    const dc_error rc = dc_send_attachment_provide(conversation, set_attachment, provide_members);
    // Looked at before rc, because a set that could not be read needs the slot aborted, whatever
    // the send call returned.
    if (transfer.failure != DC_OK) {
        // The attachment has no end: the partner must not take the members sent as the set.
        dc_conv_truncate(conversation);
        ss_abort_slot();
        return SS_ABORTED;
    }
    return SS_CHECKED(rc, module);
}

// The members are applied only once the whole set is there, so that a set cut off in the middle
// changes nothing.
std::int32_t ss_receive_set(dc_set_handle set, bool values) {
    // A fresh record also drops carried bytes and members that an earlier, broken transfer left
    // behind.
    transfer = {.set = set, .values = values};
    const dc_conv_handle conversation = current_conversation();
    std::int32_t number = 0;
    QV_TRY(SS_CHECKED(dc_receive_open_attachment(conversation, &number), module));
    if (number != set_attachment) {
        ss_trace("set att?", __LINE__, number, 0);
        return SS_ABORTED;
    }
    QV_TRY(SS_CHECKED(dc_receive_attachment_consume(conversation, 0, consume_members), module));
    // Bytes left over mean the attachment's length is no multiple of the member size; nothing has
    // been applied yet.
    if (!transfer.carried.empty()) {
        ss_trace("set cut", __LINE__, std::int32_t(transfer.carried.size()), 0);
        return SS_ABORTED;
    }
    for (const auto& [id, value] : transfer.received) {
        // Removing first lets the received value replace one already held. The result is ignored,
        // since the id need not be in the set.
        dc_set_item_remove(set, id, 0);
        QV_TRY(SS_CHECKED(dc_set_item_insert(set, id, value, nullptr), module));
    }
    return SS_OK;
}

void ss_make_temporary_directory() {
    platform::create_directory(temporary_directory, true);
}

std::int32_t ss_create_att_file(os_handle& file, std::string& path) {
    ss_make_temporary_directory();
    char made[OS_UNIQUE_PATH_SIZE]{};
    if (!OS_make_and_open_temp_file(made, temporary_directory, 'a', "att", &file, true))
        return 8;
    // The file exists by now, so a path that is too long has it closed and deleted before the
    // failure is returned.
    if (std::strlen(made) > longest_path) {
        OS_close_file(file);
        OS_delete_file(made);
        return 8;
    }
    path = made;
    return 0;
}

// ---- Set files ----

std::int32_t set_file::create(bool with_values) {
    ss_make_temporary_directory();
    char made[OS_UNIQUE_PATH_SIZE]{};
    if (!OS_make_and_open_temp_file(made, temporary_directory, 'I', "IDS", &handle, true))
        return 8;
    path = made;
    values = with_values;
    // write_member refuses a record without this mark, so create must come before the inspection.
    mark = set_file_mark;
    status = 0;
    return 0;
}

int set_file::write_member(std::int32_t length, std::uint32_t word0, std::uint32_t word1,
                           std::uint32_t word2, std::uint32_t word3, std::uint32_t* value,
                           void* user) {
    const dc_object_id id = objid::id_of_words(length, {word0, word1, word2, word3});
    auto& file = *static_cast<set_file*>(user);
    if (file.mark != set_file_mark)
        return 1;
    // Sized for the longer layout; only the 16 or 18 bytes that put_member wrote go to the file.
    std::uint8_t bytes[sizeof(set_member_with_value)]{};
    byte_writer out(bytes);
    put_member(out, id, value ? *value : 0, file.values);
    std::uint32_t done = 0;
    const std::uint32_t size = std::uint32_t(out.written().size());
    const os_rc rc = OS_write_file(file.handle, bytes, size, &done);
    // A short write without an error code is recorded as a full disk. The status makes set_send
    // refuse the file instead of sending part of a set.
    if (rc != OS_OK || done != size) {
        file.status = rc != OS_OK ? rc : OS_ERR_DISK_FULL;
        return 1;
    }
    return 0;
}

std::int32_t set_send(set_file& file) {
    const dc_conv_handle conversation = current_conversation();
    std::int32_t rc = SS_OK;
    std::uint32_t position = 0;
    if (file.status != 0) {
        ss_trace("set_send a", __LINE__, file.status, 0);
        rc = SS_DC_FAILED;
    } else if (OS_seek_file(file.handle, 0, OS_SEEK_START, &position) != OS_OK) {
        ss_trace("set_send s", __LINE__, 0, 0);
        rc = SS_DC_FAILED;
    } else if ((rc = SS_CHECKED(dc_send_open_attachment(conversation, set_attachment), module)) ==
               SS_OK) {
        rc = SS_CHECKED(dc_send_attachment(conversation, set_attachment, file.handle), module);
    }
    // Reached on every path, so the file goes even when nothing was sent. Failures here are only
    // traced and leave rc as it is.
    if (OS_close_file(file.handle) != OS_OK)
        ss_trace("set_send c", __LINE__, 0, 0);
    if (OS_delete_file(file.path.c_str()) != OS_OK)
        ss_trace("set_send d", __LINE__, 0, 0);
    // Clears the mark too, so the record takes no members until create runs again.
    file = {};
    return rc;
}

}  // namespace qv::ss
