// From objects to logical records.
#include <quillmarsh/commo.h>
#include <quillmarsh/dc_appc.h>

#include "base/status.h"
#include "dc/conversation/conversation.h"
#include "dc/conversation/record_file.h"
#include "dc/object/objects.h"

namespace qv::dc {
namespace {

dc_error transmit(dc_conv& conv, byte_view records, bool end_of_turn) {
    if (!conv.uses_files)
        return apply_answer(conv, dc_appc_send(conv.binding, records.data(),
                                               std::int32_t(records.size()), end_of_turn));
    QV_TRY(dc_file_write_record(*conv.output, records));
    const os_rc rc = OS_flush_file_buffers(*conv.output);
    return rc == OS_OK ? DC_OK : file_failed(rc);
}

bool has_outlet(const dc_conv& conv) {
    return !conv.uses_files || conv.output;
}

bool fits(const dc_conv& conv, std::size_t size) {
    return size <= conv.buffer.size() - conv.filled;
}

dc_error collect(dc_conv& conv, byte_view bytes) {
    if (!fits(conv, bytes.size())) {
        log_trace(LOG_TRACE_ACTIVITY,
                  R"(conv_put_ll : too large an object in Z:\rel2\sources\dc\datacomm)");
        return refused(DC_ERR_OVERFLOW);
    }
    copy_bytes(conv.buffer.data() + conv.filled, bytes);
    conv.filled += bytes.size();
    return DC_OK;
}

dc_error send_pieces(dc_conv& conv, byte_view body, std::int32_t code, std::int32_t record_class) {
    byte_reader rest(body);
    for (std::int32_t piece = 0; !rest.at_end(); ++piece) {
        if (conv.filled != 0)
            return refused(DC_ERR_INTERNAL);
        const bool last = rest.rest().size() <= max_record_body;
        const byte_view part = rest.take(last ? rest.rest().size() : piece_body_size);
        QV_TRY(collect(conv,
                       bytes_of(dc_ll_header::of(part.size(), code, record_class, last, piece))));
        QV_TRY(collect(conv, part));
        QV_TRY(flush(conv));
    }
    return DC_OK;
}

}  // namespace

dc_error flush(dc_conv& conv, bool end_of_turn) {
    if (conv.state != conv_state::send || conv.filled == 0 || !has_outlet(conv))
        return DC_OK;
    return transmit(conv, {conv.buffer.data(), std::exchange(conv.filled, 0)}, end_of_turn);
}

dc_error send_alone(dc_conv& conv, byte_view record) {
    QV_TRY(require_state(conv, conv_state::send));
    QV_TRY(flush(conv));
    return has_outlet(conv) ? transmit(conv, record, false) : collect(conv, record);
}

dc_error conv_put_ll(dc_conv& conv, dc_item_buffer& body, std::int32_t code,
                     std::int32_t record_class, bool last, std::int32_t piece) {
    QV_TRY(require_state(conv, conv_state::send));
    dc_items_write_head(body, code, record_class, last, piece);
    if (!fits(conv, body.used))
        QV_TRY(flush(conv));
    return fits(conv, body.used) ? collect(conv, body.record())
                                 : send_pieces(conv, body.items(), code, record_class);
}

}  // namespace qv::dc

using namespace qv::dc;

dc_error dc_send_obj_simple(dc_conv_handle conversation, dc_obj_handle object) {
    return with_conversation(conversation, [&](dc_conv& conv) {
        return with_object(object, [&](dc_obj_slot& slot) {
            const auto record_class = std::uint8_t(std::uint32_t(slot.command_mode) + plain_class);
            return conv_put_ll(conv, slot.body, slot.object_code(), record_class, true, 0);
        });
    });
}

dc_error dc_conv_flush_output(dc_conv_handle conversation) {
    return dc_conv_flush(conversation, false);
}

dc_error dc_conv_flush(dc_conv_handle conversation, int end_of_turn) {
    return with_conversation(conversation, [&](dc_conv& conv) { return flush(conv, end_of_turn); });
}
