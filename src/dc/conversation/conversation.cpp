// Opening, turning and ending conversations.
#include "dc/conversation/conversation.h"

#include <algorithm>
#include <utility>

#include <quillmarsh/dc_appc.h>

#include "base/status.h"
#include "dc/conversation/binding.h"

namespace qv::dc {
namespace {

struct conversation_table {
    std::array<dc_conv, DC_MAX_CONVERSATIONS> records;
    bool (*transaction_guard)() = nullptr;
};

conversation_table table;

// `establish(conversation)` says whether it could connect the new conversation.
template <typename Establish>
dc_error open_conversation(conv_state state, dc_conv_handle* conversation, Establish establish) {
    const auto free = std::ranges::find(table.records, false, &dc_conv::in_use);
    if (free == table.records.end())
        return refused(DC_ERR_TOO_MANY_CONVERSATIONS);
    *free = {.in_use = true, .state = state, .accepted = state == conv_state::receive};
    if (!establish(*free)) {
        *free = {};
        return refused(DC_ERR_CONVERSATION);
    }
    *conversation = dc_conv_handle(free - table.records.begin());
    return finished(DC_OK);
}

dc_error send_error_indication(dc_conv& conv) {
    if (conv.uses_files)
        return refused(DC_ERR_STATE);
    // What was collected or left unread belongs to the exchange that is given up.
    conv.enter(conv.state);
    QV_TRY(apply_answer(conv, dc_appc_error(conv.binding)));
    conv.enter(conv_state::send);
    return DC_OK;
}

dc_error break_off(dc_conv_handle conversation, conv_state needed) {
    return with_conversation(conversation, [&](dc_conv& conv) {
        return conv.state == needed ? send_error_indication(conv) : refused(DC_ERR_STATE);
    });
}

}  // namespace

dc_conv* dc_conv_get(dc_conv_handle conversation) {
    const auto index = std::size_t(conversation);
    const bool in_use = index < table.records.size() && table.records[index].in_use;
    return in_use ? &table.records[index] : nullptr;
}

void set_transaction_guard(bool (*forbids)()) {
    table.transaction_guard = forbids;
}

dc_error require_state(const dc_conv& conv, conv_state needed) {
    if (conv.state != needed)
        return refused(DC_ERR_STATE);
    if (conv.accepted && !conv.uses_files && table.transaction_guard && table.transaction_guard())
        return refused(DC_ERR_TRANSACTION);
    return DC_OK;
}

dc_error apply_answer(dc_conv& conv, std::int32_t answer) {
    switch (answer) {
    case DC_APPC_OK: return DC_OK;
    case DC_APPC_PURGED:
        conv.marks |= mark_purged;
        conv.enter(conv_state::receive);
        return partner_reported(DC_PARTNER_PURGED);
    case DC_APPC_TRUNCATED:
        conv.marks |= mark_truncated;
        return partner_reported(DC_PARTNER_TRUNCATED);
    case DC_APPC_ENDED:
        conv.binding = no_binding;
        conv.enter(conv_state::reset);
        return partner_reported(DC_PARTNER_ENDED);
    default:
        // The slot is free again, and soon another conversation's.
        if (std::exchange(conv.binding, no_binding) != no_binding)
            errors().conversation_detail = last_secondary_code();
        conv.marks |= mark_failed;
        return partner_reported(DC_PARTNER_FAILED);
    }
}

}  // namespace qv::dc

using namespace qv::dc;

dc_error dc_conv_allocate(dc_establish_fn connector, dc_conv_handle* conversation) {
    return open_conversation(conv_state::send, conversation,
                             [&](dc_conv& conv) { return connector(&conv.binding) == 0; });
}

dc_error dc_conv_accept(dc_establish_fn acceptor, dc_conv_handle* conversation) {
    return open_conversation(conv_state::receive, conversation,
                             [&](dc_conv& conv) { return acceptor(&conv.binding) == 0; });
}

dc_error dc_conv_open_appc(dc_conv_handle* conversation, int32_t appc_conversation) {
    if (const dc_error failure = dc_init())
        return QV_RC(QV_RC_INITIALISATION, failure);
    return open_conversation(conv_state::send, conversation, [&](dc_conv& conv) {
        return dc_appc_register(DC_APPC_SEND, appc_conversation, &conv.binding) == DC_APPC_OK;
    });
}

dc_error dc_conv_with_files(os_handle input, int has_input, os_handle output, int has_output,
                            int receiver, dc_conv_handle* conversation) {
    const conv_state state = receiver ? conv_state::receive : conv_state::send;
    return open_conversation(state, conversation, [&](dc_conv& conv) {
        conv.uses_files = true;
        if (has_input)
            conv.input = input;
        if (has_output)
            conv.output = output;
        return true;
    });
}

dc_error dc_conv_deallocate(dc_conv_handle* conversation, int abort) {
    dc_conv* const conv = dc_conv_get(*conversation);
    if (!conv)
        return finished(DC_OK);
    // Unless the partner has ended it already.
    if (conv->state != conv_state::reset) {
        if (abort) {
            dc_appc_end(conv->binding);
        } else {
            flush(*conv);
            dc_appc_deallocate(conv->binding);
        }
    }
    *conv = {};
    *conversation = 0;
    return finished(DC_OK);
}

dc_error dc_conv_detach(dc_conv_handle* conversation, int32_t* appc_conversation) {
    return with_conversation(*conversation, [&](dc_conv& conv) -> dc_error {
        if (conv.uses_files)
            return refused(DC_ERR_STATE);
        if (conv.state == conv_state::reset) {
            conv = {};
            return refused(DC_ERR_DEALLOCATED);
        }
        QV_TRY(flush(conv));
        QV_TRY(apply_answer(conv, dc_appc_release(conv.binding, appc_conversation)));
        conv = {};
        *conversation = 0;
        return DC_OK;
    });
}

int32_t dc_conv_state(dc_conv_handle conversation) {
    const dc_conv* const conv = dc_conv_get(conversation);
    return !conv                                ? DC_CONV_UNUSED
           : conv->state == conv_state::send    ? DC_CONV_SEND
           : conv->state == conv_state::receive ? DC_CONV_RECEIVE
                                                : DC_CONV_UNUSED;
}

uint8_t dc_conv_version(dc_conv_handle conversation) {
    const dc_conv* const conv = dc_conv_get(conversation);
    return conv ? dc_appc_version(conv->binding) : 0;
}

int32_t dc_conv_count() {
    return int32_t(std::ranges::count(table.records, true, &dc_conv::in_use));
}

dc_error dc_conv_start_to_receive(dc_conv_handle conversation) {
    return with_conversation(conversation, [](dc_conv& conv) -> dc_error {
        if (conv.uses_files)
            return DC_OK;
        if (conv.state != conv_state::send || (conv.marks & mark_failed))
            return refused(DC_ERR_PROTOCOL);
        QV_TRY(flush(conv, true));
        conv.enter(conv_state::receive);
        return take_ll(conv);
    });
}

dc_error dc_conv_purge(dc_conv_handle conversation) {
    return break_off(conversation, conv_state::receive);
}

dc_error dc_conv_truncate(dc_conv_handle conversation) {
    return break_off(conversation, conv_state::send);
}

dc_error dc_conv_reply_obj(dc_conv_handle conversation, dc_obj_handle object, int error_first,
                           int give_turn) {
    return with_conversation(conversation, [&](dc_conv& conv) {
        if (error_first)
            QV_TRY(send_error_indication(conv));
        QV_TRY(dc_send_obj_simple(conversation, object));
        return give_turn ? dc_conv_start_to_receive(conversation) : flush(conv);
    });
}
