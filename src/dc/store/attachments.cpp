// The attachment files of stored objects.
#include <array>

#include "base/status.h"
#include "dc/conversation/record_file.h"
#include "dc/store/body_ids.h"
#include "dc/store/object_store.h"
#include "dc/store/store_state.h"

namespace qv::dcst {
namespace {

// The first record of the stored object, which tells the store which object's attachments the
// calls that follow mean, and its attachment count.
dc_error fetch_first_record(dc::dc_obj_slot& slot) {
    std::uint8_t buffer[OBJST_BUFFER_SIZE];
    std::int32_t count = 0;
    // The callback answers 0 because the first record is enough: only the count and the store's
    // position on this object are wanted, and the buffer's contents are not used.
    const objst_error rc =
        OBJST_fetch(store().objects, store_key(slot.id), buffer, sizeof buffer, &count,
                    [](dc_object_id, objst_segment*, int32_t, int) { return 0; });
    if (rc == OBJIX_ERR_NOT_FOUND)
        return dc::refused(DC_ERR_NO_OBJECT);
    if (rc != OBJST_OK)
        return dc::store_failed(rc);
    // Kept one higher than the real count, so that 0 can mean "not known yet": three attachments
    // are stored as 4, none as 1.
    slot.attachment_count = count + 1;
    return DC_OK;
}

// An object whose store cannot begin is no longer the one being written.
dc_error begin_writing(dc_obj_handle object, dc::dc_obj_slot& slot) {
    // A write transaction must exist before the object enters it, and the object must have entered
    // before its store begins. The callers touch attachments only after all three steps succeed.
    QV_TRY(dc_tx_require(true));
    QV_TRY(dc_tx_enter(true, object));
    return cancelled_unless_done(dc_begin_store(slot));
}

// Where ss_applies holds, the change is only noted as pending; otherwise the store takes the file
// over at once. Either way the count changes only after success.
dc_error put_attachment(dc_obj_handle object, dc::dc_obj_slot& slot, const char* path,
                        std::int32_t number) {
    if (ss_applies(object)) {
        QV_TRY(ss_pending_attachment(object, path, number));
    } else if (const objst_error rc = OBJST_move_to_attachment(store().objects, path, number, 1);
               rc != OBJST_OK) {
        return dc::store_failed(rc);
    }
    // A count not known yet is taken as none: 0 is raised to 1 and becomes 2, which
    // dc_attachment_count reports as 1.
    slot.attachment_count = std::max(slot.attachment_count, 1) + 1;
    return DC_OK;
}

dc_error remove_attachment(dc_obj_handle object, dc::dc_obj_slot& slot, std::int32_t number) {
    if (ss_applies(object)) {
        // Here, too, the removal is only recorded as pending. On the direct path, a number without
        // an attachment is accepted as already removed.
        QV_TRY(ss_pending_removal(object, number));
    } else if (const objst_error rc = OBJST_delete_attachment(store().objects, number);
               rc != OBJST_OK && rc != OBJST_ERR_NO_ATTACHMENT) {
        return dc::store_failed(rc);
    }
    // Stops at 1, which means no attachments; falling to 0 would turn the count back into "not
    // known yet".
    slot.attachment_count = std::max(slot.attachment_count - 1, 1);
    return DC_OK;
}

}  // namespace

// Asks the provider again after each file it supplies, until it answers DC_ATTACH_END. Adding and
// replacing take the same path, and the first failure ends the run with its error. An answer
// outside the known ones is refused with DC_ERR_INTERNAL.
dc_error run_provider(dc_obj_handle object, dc::dc_obj_slot& slot, dc_attachment_fn provider,
                      void* user) {
    for (;;) {
        // Reset for each round, so a provider that leaves them alone does not repeat the previous
        // number and path.
        std::int32_t number = 0;
        const char* path = nullptr;
        const std::int32_t answer = provider(&number, &path, user);
        switch (answer) {
        case DC_ATTACH_END: return DC_OK;
        case DC_ATTACH_ADD:
        case DC_ATTACH_REPLACE: QV_TRY(put_attachment(object, slot, path, number)); break;
        case DC_ATTACH_REMOVE:
            if (slot.command_mode != DC_MODE_MODIFY)
                return dc::refused(DC_ERR_INTERNAL);
            return remove_attachment(object, slot, number);
        default: return dc::refused(DC_ERR_INTERNAL);
        }
    }
}

}  // namespace qv::dcst

using namespace qv;
using namespace qv::dcst;

// The caller needs an open write transaction; the file at the path is moved into the store rather
// than read from where it lies.
dc_error dc_put_attachment(const char* path, dc_obj_handle object, int32_t number) {
    return dc::with_object(object, [&](dc::dc_obj_slot& slot) -> dc_error {
        QV_TRY(begin_writing(object, slot));
        return put_attachment(object, slot, path, number);
    });
}

dc_error dc_delete_attachment(dc_obj_handle object, int32_t number) {
    return dc::with_object(object, [&](dc::dc_obj_slot& slot) -> dc_error {
        QV_TRY(begin_writing(object, slot));
        return remove_attachment(object, slot, number);
    });
}

// The hook is given the object's id, but the direct call to the store passes only a number.
// fetch_first_record must therefore come first on that path, or the number would refer to
// whichever object the store handled last.
dc_error dc_open_attachment(os_handle* file, dc_obj_handle object, int32_t number) {
    return dc::with_object(object, [&](dc::dc_obj_slot& slot) -> dc_error {
        QV_TRY(dc_tx_require(false));
        if (ss_applies(object))
            return dc::passed_on(store().hook.member->fetch_attachment(file, number, 0, slot.id));
        QV_TRY(fetch_first_record(slot));
        const objst_error rc = OBJST_get_attachment_handle(store().objects, number, file);
        return rc == OBJST_OK ? DC_OK : dc::store_failed(rc);
    });
}

// Gives back a handle from dc_open_attachment by the same route that produced it, so ss_applies
// must answer alike for both calls. No record is fetched first, because the handle itself is
// passed along.
dc_error dc_close_attachment(os_handle file, dc_obj_handle object, int32_t number) {
    return dc::with_object(object, [&](dc::dc_obj_slot&) -> dc_error {
        QV_TRY(dc_tx_require(false));
        if (ss_applies(object))
            return dc::passed_on(store().hook.member->clean_attachment(file));
        const objst_error rc = OBJST_release_attachment_handle(store().objects, number, file);
        return rc == OBJST_OK ? DC_OK : dc::store_failed(rc);
    });
}

dc_error dc_attachment_count(dc_obj_handle object, int32_t* count) {
    return dc::with_object(object, [&](dc::dc_obj_slot& slot) -> dc_error {
        QV_TRY(dc_tx_require(false));
        // Only an unknown count costs a fetch; a stored 1 is a known count of none and is answered
        // directly.
        if (slot.attachment_count == 0)
            QV_TRY(fetch_first_record(slot));
        *count = slot.attachment_count - 1;
        return DC_OK;
    });
}

dc_error dc_fetch_attachment_obj(const dc_ident* object_class, dc_obj_handle* made,
                                 dc_obj_handle object, int32_t number) {
    *made = 0;
    // Builds a new object from an attachment that holds a record. *made is 0 from the start, so a
    // failure to open or read leaves no stale handle with the caller.
    os_handle file = 0;
    QV_TRY(dc_open_attachment(&file, object, number));
    std::array<std::uint8_t, dc::max_record_size> record{};
    std::size_t length = 0;
    dc_error rc = dc::dc_file_read_record(file, record, length);
    // Closed before the read's result is looked at, so a failed read does not leave the file open.
    // The result of closing is ignored.
    dc_close_attachment(file, object, number);
    if (rc != DC_OK)
        return rc;
    rc = dc::make_object(object_class, made, [&](dc::dc_obj_slot& slot) -> dc_error {
        // The record's head is dropped and only its items are appended. They are checked before
        // adopt_body_id works on the body.
        if (!dc::dc_items_append(slot.body,
                                 byte_view(record).subspan(dc::head_size, length - dc::head_size)))
            return dc::refused(DC_ERR_OVERFLOW);
        if (!dc::dc_items_well_formed(slot.body))
            return dc::refused(DC_ERR_BAD_ITEM);
        dc::adopt_body_id(slot);
        return DC_OK;
    });
    return dc::finished(rc);
}

// Sends the attachments one after another in the order the store lists them, and stops at the
// first error; those sent before it are not taken back.
dc_error dc_send_obj_attachments(dc_conv_handle conversation, dc_obj_handle object) {
    return dc::with_object(object, [&](dc::dc_obj_slot& slot) -> dc_error {
        QV_TRY(dc_tx_require(false));
        QV_TRY(fetch_first_record(slot));
        std::array<std::int32_t, DC_MAX_ATTACHMENTS> numbers{};
        std::int32_t count = 0;
        if (const objst_error rc = OBJST_attachment_indexes(store().objects, numbers.data(),
                                                            std::int32_t(numbers.size()), &count);
            rc != OBJST_OK)
            return dc::store_failed(rc);
        // More attachments than the array holds are refused before anything is sent, which also
        // keeps the loop inside the array.
        if (count > DC_MAX_ATTACHMENTS)
            return dc::refused(DC_ERR_INTERNAL);
        for (std::int32_t at = 0; at < count; ++at) {
            os_handle file = 0;
            const objst_error opened =
                OBJST_get_attachment_handle(store().objects, numbers[std::size_t(at)], &file);
            if (opened != OBJST_OK)
                return dc::store_failed(opened);
            // The announcement with the number must succeed before the contents are sent.
            dc_error rc = dc_send_open_attachment(conversation, numbers[std::size_t(at)]);
            if (rc == DC_OK)
                rc = dc_send_attachment(conversation, numbers[std::size_t(at)], file);
            // Released before the error check, since QV_TRY may return from here and would leave
            // the handle open.
            OBJST_release_attachment_handle(store().objects, numbers[std::size_t(at)], file);
            QV_TRY(dc::passed_on(rc));
        }
        return DC_OK;
    });
}
