// From logical records to objects.
#include <quillmarsh/commo.h>
#include <quillmarsh/dc_appc.h>

#include "base/status.h"
#include "dc/conversation/conversation.h"
#include "dc/conversation/record_file.h"
#include "dc/object/objects.h"
#include "obj/names.h"

namespace qv::dc {
namespace {

dc_error read_from_file(dc_conv& conv) {
    // Behind a broken record no other can be found.
    if (!conv.input || (conv.marks & mark_failed))
        return refused(DC_ERR_BAD_RECORD);
    const dc_error result = read_next_record(*conv.input, conv.buffer, conv.filled);
    if (result == DC_ERR_BAD_RECORD)
        conv.marks |= mark_failed;
    return result;
}

dc_error read_from_partner(dc_conv& conv) {
    auto length = std::int32_t(conv.buffer.size());
    QV_TRY(apply_answer(conv, dc_appc_receive(conv.binding, conv.buffer.data(), &length)));
    conv.filled = std::size_t(length);
    if (length > 0)
        return DC_OK;

    std::int32_t state = 0;
    QV_TRY(apply_answer(conv, dc_appc_in_send(conv.binding, 0, &state)));
    conv.enter(conv_state::send);
    return partner_reported(DC_NO_RECORD);
}

// The bytes of the last read behind the current record.
byte_view unread(const dc_conv& conv) {
    const std::uint8_t* const start = conv.buffer.data();
    return {conv.record.empty() ? start : conv.record.data() + conv.record.size(),
            start + conv.filled};
}

// The class of the current record; null for an attachment or a code that the catalogue lacks.
const dc_ident* class_of_record(const dc_conv& conv) {
    const def_rule_row* const rule = def_rule_of_objcode(conv.head().object_code);
    return rule ? rule->name : nullptr;
}

dc_error skip_pieces(dc_conv& conv) {
    do {
        QV_TRY(take_ll(conv));
        conv.consumed = true;
    } while (!conv.head().is_last());
    return DC_OK;
}

dc_error join_pieces(dc_conv& conv, dc_obj_slot& slot) {
    do {
        QV_TRY(take_ll(conv));
        if (conv.head().object_code != slot.object_code())
            return refused(DC_ERR_BAD_RECORD);
        if (!dc_items_append(slot.body, conv.body())) {
            QV_TRY(skip_pieces(conv));
            return refused(DC_ERR_OVERFLOW);
        }
        conv.consumed = true;
    } while (!conv.head().is_last());
    return DC_OK;
}

template <typename Read>
std::int32_t of_current_record(dc_conv_handle conversation, Read read) {
    const dc_conv* const conv = dc_conv_get(conversation);
    return conv ? std::int32_t(read(*conv)) : refused(DC_ERR_PARAMETER);
}

}  // namespace

dc_error take_ll(dc_conv& conv) {
    QV_TRY(require_state(conv, conv_state::receive));
    if (!conv.consumed)
        return DC_OK;
    if (unread(conv).empty()) {
        conv.enter(conv_state::receive);
        QV_TRY(conv.uses_files ? read_from_file(conv) : read_from_partner(conv));
    }

    const byte_view rest = unread(conv);
    const std::size_t length = byte_reader(rest).read<dc_ll_header>().length;
    if (length < head_size || length > rest.size())
        return refused(DC_ERR_BAD_RECORD);
    conv.record = rest.first(length);
    conv.consumed = false;
    log_trace(LOG_TRACE_ACTIVITY, R"(take_ll : "ready" in Z:\rel2\sources\dc\datacomm)");
    return DC_OK;
}

}  // namespace qv::dc

using namespace qv;
using namespace qv::dc;

dc_error dc_peek_any(dc_conv_handle conversation, int* is_attachment,
                     const dc_ident** object_class) {
    return with_conversation(conversation, [&](dc_conv& conv) -> dc_error {
        QV_TRY(take_ll(conv));
        *is_attachment = conv.head().object_code == attachment_code;
        *object_class = class_of_record(conv);
        if (!*object_class && !*is_attachment)
            *object_class = &cls::unknown;
        return DC_OK;
    });
}

dc_error dc_peek_expect(dc_conv_handle conversation, const dc_ident* const* classes,
                        int32_t* index) {
    return with_conversation(conversation, [&](dc_conv& conv) -> dc_error {
        QV_TRY(take_ll(conv));
        const dc_ident* const next = class_of_record(conv);
        for (int32_t place = 0; classes[place]; ++place) {
            if (dc_same_obj_type(classes[place], next)) {
                *index = place;
                return DC_OK;
            }
        }
        return refused(DC_ERR_UNKNOWN_ITEM);
    });
}

dc_error dc_receive_obj(dc_conv_handle conversation, const dc_ident* object_class,
                        dc_obj_handle* object, int check) {
    *object = 0;
    return with_conversation(conversation, [&](dc_conv& conv) {
        QV_TRY(take_ll(conv));
        if (dc_same_obj_type(object_class, &cls::unknown))
            return skip_pieces(conv);
        if (!dc_same_obj_type(object_class, class_of_record(conv)))
            return refused(DC_ERR_UNKNOWN_ITEM);
        return make_object(object_class, object, [&](dc_obj_slot& slot) -> dc_error {
            slot.command_mode = conv.head().class_number() - plain_class;
            QV_TRY(join_pieces(conv, slot));
            adopt_body_id(slot);
            return check ? check_body(slot) : DC_OK;
        });
    });
}

dc_error dc_skip_record(dc_conv_handle conversation) {
    return with_conversation(conversation, skip_pieces);
}

int32_t dc_ll_type(dc_conv_handle conversation) {
    return of_current_record(conversation,
                             [](const dc_conv& conv) { return conv.head().object_code; });
}

int32_t dc_ll_class(dc_conv_handle conversation) {
    return of_current_record(conversation,
                             [](const dc_conv& conv) { return conv.head().class_number(); });
}

int32_t dc_ll_word_at(dc_conv_handle conversation, int32_t offset) {
    return of_current_record(conversation, [&](const dc_conv& conv) {
        byte_reader in(conv.record);
        in.take(std::size_t(offset));
        return in.read<be16>();
    });
}

int dc_ll_is_last(dc_conv_handle conversation) {
    const dc_conv* const conv = dc_conv_get(conversation);
    return !conv || conv->head().is_last();
}
