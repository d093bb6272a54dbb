// Attachments as runs of records.
#include <quillmarsh/commo.h>

#include "base/status.h"
#include "dc/conversation/conversation.h"
#include "dc/conversation/record_file.h"
#include "dc/object/objects.h"

namespace qv::dc {
namespace {

using record_buffer = std::array<std::uint8_t, max_record_size>;

// Runs `work(conversation)` if that can send the attachment now.
template <typename Work>
dc_error with_open_attachment(dc_conv_handle conversation, std::int32_t number, Work work) {
    return with_conversation(conversation, [&](dc_conv& conv) {
        // The number has to be the one set by dc_send_open_attachment. It is checked first, so a
        // wrong number is refused before the state is looked at or anything is flushed.
        if (number != conv.open_attachment)
            return refused(DC_ERR_PARAMETER);
        QV_TRY(require_state(conv, conv_state::send));
        QV_TRY(flush(conv));
        return work(conv);
    });
}

// Sends the `count` bytes that lie behind the buffer's head.
dc_error send_chunk(dc_conv& conv, record_buffer& buffer, std::size_t count, bool last) {
    // The data already lies head_size bytes into the buffer, and the head is put in front without
    // moving it. The span sent starts at the head, so head.length covers both.
    const auto head = dc_ll_header::of(count, attachment_code, conv.open_attachment, last, 0);
    copy_bytes(buffer.data(), bytes_of(head));
    return send_alone(conv, {buffer.data(), head.length});
}

// `read(room, count)` gives the next chunk, and at last an empty one.
template <typename Read>
dc_error send_data(dc_conv_handle conversation, std::int32_t number, Read read) {
    return with_open_attachment(conversation, number, [&](dc_conv& conv) -> dc_error {
        record_buffer buffer;
        std::size_t count = 0;
        do {
            // Reads straight to the place where send_chunk expects the data, leaving the head's
            // room free. A chunk holds at most max_record_size - head_size bytes.
            QV_TRY(read(byte_span(buffer).subspan(head_size), count));
            // The empty chunk is sent too and alone carries the last flag: chunks of 500 and 20
            // bytes make three records, with 500, 20 and 0 bytes of data. An empty source makes
            // one record of just a head.
            QV_TRY(send_chunk(conv, buffer, count, count == 0));
        } while (count > 0);
        return DC_OK;
    });
}

dc_error take_attachment_record(dc_conv& conv) {
    // Does not set `consumed`; that is left to the caller, which may want to look at the record
    // first.
    QV_TRY(take_ll(conv));
    return conv.head().object_code == attachment_code ? DC_OK : refused(DC_ERR_UNKNOWN_ITEM);
}

// Gives `write` the object as one record.
template <typename Write>
dc_error write_object(dc_obj_handle object, Write write) {
    return with_object(object, [&](dc_obj_slot& slot) {
        // The head is written into the body before the record is handed on, so it fits the
        // object's present contents.
        dc_items_write_head(slot.body, slot.object_code(), plain_class);
        return write(slot.body.record());
    });
}

// `begin()` runs once the attachment is there, and `write(record)` with each of its records.
template <typename Begin, typename Write>
dc_error receive_data(dc_conv_handle conversation, Begin begin, Write write) {
    return with_conversation(conversation, [&](dc_conv& conv) -> dc_error {
        // Makes sure that an attachment has arrived before begin() writes anything. The record is
        // not marked as consumed here, as the loop below asks for it again and handles its data.
        QV_TRY(take_attachment_record(conv));
        QV_TRY(begin());
        for (bool last = false; !last;) {
            QV_TRY(take_attachment_record(conv));
            // Set before `write`, so the record counts as consumed even when writing it fails.
            conv.consumed = true;
            // The flag ends the loop, not an empty record, so both an attachment closed by an
            // empty record and one sent as a single full record are received. The last record goes
            // to `write` as well.
            last = conv.head().is_last();
            QV_TRY(write(conv.record));
        }
        return DC_OK;
    });
}

}  // namespace
}  // namespace qv::dc

using namespace qv;
using namespace qv::dc;

dc_error dc_send_open_attachment(dc_conv_handle conversation, int32_t number) {
    return with_conversation(conversation, [&](dc_conv& conv) -> dc_error {
        if (number < 0 || number >= DC_MAX_ATTACHMENTS)
            return refused(DC_ERR_PARAMETER);
        // Sends nothing: the number is kept for the header and for the check in
        // with_open_attachment, so this call comes before both.
        conv.open_attachment = number;
        return DC_OK;
    });
}

dc_error dc_send_attmheader(dc_conv_handle conversation, dc_obj_handle header) {
    return with_conversation(conversation, [&](dc_conv& conv) {
        return with_object(header, [&](dc_obj_slot& slot) {
            // The partner could not tell a second piece from the data.
            if (slot.body.used > max_record_size)
                return refused(DC_ERR_OVERFLOW);
            // Goes out under the number opened last and without the last flag, because the data is
            // still to follow.
            return conv_put_ll(conv, slot.body, attachment_code, conv.open_attachment, false, 0);
        });
    });
}

dc_error dc_send_attachment(dc_conv_handle conversation, int32_t number, os_handle file) {
    return send_data(conversation, number, [&](byte_span room, std::size_t& count) {
        return dc_read_chunk(file, room, count);
    });
}

dc_error dc_send_attachment_provide(dc_conv_handle conversation, int32_t number,
                                    dc_provider_fn provider) {
    return send_data(conversation, number, [&](byte_span room, std::size_t& count) -> dc_error {
        // The provider is called until it answers 0, which ends the attachment normally. A
        // negative answer breaks off without a last record, and one larger than the room is
        // refused before anything of it is sent.
        const int32_t answer = provider(room.data(), int32_t(room.size()));
        if (answer < 0)
            return application_failed(answer);
        count = std::size_t(answer);
        return count <= room.size() ? DC_OK : refused(DC_ERR_OVERFLOW);
    });
}

dc_error dc_send_attachment_record(dc_conv_handle conversation, int32_t number, os_handle file) {
    return with_open_attachment(conversation, number, [&](dc_conv& conv) {
        record_buffer buffer;
        std::size_t length = 0;
        // The record is read with its own head, which send_chunk then replaces by one for this
        // attachment; hence the length without head_size. It is the whole attachment, so it is
        // flagged as last.
        QV_TRY(dc_file_read_record(file, buffer, length));
        return send_chunk(conv, buffer, length - head_size, true);
    });
}

dc_error dc_receive_open_attachment(dc_conv_handle conversation, int32_t* number) {
    return with_conversation(conversation, [&](dc_conv& conv) {
        const dc_error result = take_attachment_record(conv);
        // The number is set only on success. The record is not marked as consumed, so the call
        // that receives the attachment can still take it.
        if (result == DC_OK)
            *number = conv.head().class_number();
        else if (result == DC_ERR_UNKNOWN_ITEM)
            log_write("Automatic error reporting not implemented", 0);
        return result;
    });
}

dc_error dc_receive_attmheader(dc_conv_handle conversation, const dc_ident* object_class,
                               dc_obj_handle* header) {
    *header = 0;
    return with_conversation(conversation, [&](dc_conv& conv) {
        QV_TRY(take_ll(conv));
        return make_object(object_class, header, [&](dc_obj_slot& slot) {
            // Set inside the callback, so the record is not marked as consumed when no slot for
            // the object could be had.
            conv.consumed = true;
            if (!dc_items_append(slot.body, conv.body()))
                return refused(DC_ERR_OVERFLOW);
            adopt_body_id(slot);
            return check_body(slot);
        });
    });
}

dc_error dc_receive_attachment(dc_conv_handle conversation, dc_obj_handle header, os_handle file) {
    // A header object, if given, is written as a record ahead of the data; 0 leaves it out.
    return receive_data(
        conversation, [&] { return header ? dc_write_obj_record(header, file) : DC_OK; },
        [&](byte_view record) { return dc_write_record_body(file, record); });
}

dc_error dc_receive_attachment_consume(dc_conv_handle conversation, dc_obj_handle header,
                                       dc_consumer_fn consumer) {
    // Serves the header and the data alike: a negative answer at either stops the receiving and is
    // reported as the application's error.
    const auto consume = [&](byte_view bytes) -> dc_error {
        const int32_t answer = consumer(bytes.data(), int32_t(bytes.size()));
        return answer < 0 ? application_failed(answer) : DC_OK;
    };
    // The header reaches the consumer as a whole record with its head, the data without heads. An
    // empty last record therefore means a call with a size of 0.
    return receive_data(
        conversation, [&] { return header ? write_object(header, consume) : DC_OK; },
        [&](byte_view record) { return consume(record.subspan(head_size)); });
}

dc_error dc_receive_attachment_header(dc_conv_handle conversation, os_handle file) {
    return with_conversation(conversation, [&](dc_conv& conv) {
        QV_TRY(take_ll(conv));
        // Marked before the file is written, so a failed write does not leave the record to be
        // taken again.
        conv.consumed = true;
        return dc_file_write_record(file, conv.record);
    });
}

dc_error dc_write_obj_record(dc_obj_handle object, os_handle file) {
    return write_object(object,
                        [&](byte_view record) { return dc_file_write_record(file, record); });
}
