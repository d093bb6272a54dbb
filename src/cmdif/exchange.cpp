/*
 * Carries out the steps that both ends of a conversation share and turns their outcomes into cmdif
 * results. The steps return a dc_error; sent, received and awaited translate it and, when it shows
 * that the partner has aborted, read the partner's end object for the reason. Which outcome counts
 * as an abort depends on the turn: DC_PARTNER_PURGED meets a side that was sending,
 * DC_PARTNER_TRUNCATED one that was receiving. The reason goes to state(), as client_error on the
 * server and server_error on the client.
 */
#include "cmdif/exchange.h"

#include "base/status.h"
#include "base/text.h"
#include "cmdif/protocol_objects.h"
#include "dc/conversation/conversation.h"
#include "obj/names.h"

namespace qv::cmdif {
namespace {

bool is(const dc_ident* found, const dc_ident& object_class) {
    return dc_same_obj_type(found, &object_class);
}

dc_error peek_once(dc_conv_handle conversation, const dc_ident*& next) {
    int is_attachment = 0;
    return dc_peek_any(conversation, &is_attachment, &next);
}

// A text that does not fit leaves the last one.
void keep_log_stamp(dc_obj_handle end_of_result) {
    char text[CMDIF_LOG_STAMP_SIZE];
    std::int32_t length = sizeof text;
    if (dc_get_attr(end_of_result, &attr::status_text, text, &length) == DC_OK)
        set_field(state().log_stamp, field_text({text, std::size_t(length)}));
}

// The side that opened a conversation is its client.
exchange by_own_role(dc_conv_handle conversation) {
    const dc::dc_conv* const conv = dc::dc_conv_get(conversation);
    return {conversation, conv && conv->accepted ? role::server : role::client};
}

}  // namespace

const dc_ident& exchange::partners_end() const {
    return own_ == role::client ? cls::end_of_result : cls::end_of_command;
}

dc_error exchange::start_receiving() const {
    const bool has_turn = dc_conv_state(conversation_) == DC_CONV_SEND;
    return has_turn ? dc_conv_start_to_receive(conversation_) : DC_OK;
}

dc_error exchange::start_sending() const {
    if (dc_conv_state(conversation_) != DC_CONV_RECEIVE)
        return DC_OK;
    const dc_ident* next = nullptr;
    const dc_error outcome = peek_once(conversation_, next);
    // DC_NO_RECORD means that the partner's turn ended with nothing left to read, which is what a
    // side about to send is waiting for.
    return outcome == DC_NO_RECORD ? DC_OK : outcome;
}

dc_error exchange::peek(const dc_ident*& next) const {
    for (;;) {
        QV_TRY(peek_once(conversation_, next));
        if (own_ == role::server || !is(next, cls::alive))
            return DC_OK;
        QV_TRY(dc_skip_record(conversation_));
    }
}

dc_error exchange::receive_opening(const dc_ident& object_class, dc::owned_object& object) const {
    const dc_ident* next = nullptr;
    QV_TRY(peek(next));
    if (is(next, object_class))
        return dc_receive_obj(conversation_, next, object.out(), true);
    // Skipped so that the next call does not meet the same record again.
    QV_TRY(dc_skip_record(conversation_));
    return DC_ERR_UNKNOWN_ITEM;
}

dc_error exchange::take_end(bool& ended) const {
    const dc_ident* next = nullptr;
    QV_TRY(peek(next));
    ended = is(next, partners_end());
    return ended ? dc_skip_record(conversation_) : DC_OK;
}

dc_error exchange::settle() const {
    const dc_ident* next = nullptr;
    // Peeks without consuming, so a record that follows stays for the next exchange.
    return peek_once(conversation_, next) == DC_PARTNER_TRUNCATED ? DC_PARTNER_TRUNCATED : DC_OK;
}

dc_error exchange::peek_or_finish(const dc_ident*& next, bool& ended) const {
    QV_TRY(take_end(ended));
    return ended ? settle() : peek_once(conversation_, next);
}

dc_error exchange::open_attachment(std::int32_t number, dc_obj_handle header) const {
    QV_TRY(dc_send_open_attachment(conversation_, number));
    return dc_send_attmheader(conversation_, header);
}

dc_error exchange::read_partners_abort() const {
    const dc_ident* next = nullptr;
    QV_TRY(peek_once(conversation_, next));
    // If something else is next, nothing is consumed and no reason is recorded; the caller still
    // gets its answer about the abort.
    if (!is(next, partners_end()))
        return DC_OK;

    dc::owned_object end;
    qv_rc status = QV_RC_OK;
    QV_TRY(dc_receive_obj(conversation_, next, end.out(), true));
    QV_TRY(get_number(end, attr::status, status));
    // Stored without the QV_RC_FROM_PARTNER flag; the member of state() that takes the code
    // already tells whose it is.
    status &= ~QV_RC_FROM_PARTNER;
    if (own_ == role::server) {
        state().client_error = status;
    } else {
        state().server_error = status;
        keep_log_stamp(end);
    }
    return DC_OK;
}

cmdif_result exchange::partner_aborted(cmdif_result answer) const {
    const dc_error outcome = read_partners_abort();
    // Failing to learn the reason replaces the answer on the server only; a client is still told
    // of the abort itself.
    return outcome != DC_OK && own_ == role::server ? dc_failure(outcome) : answer;
}

cmdif_result exchange::sent(dc_error outcome) const {
    if (outcome == DC_OK)
        return CMDIF_OK;
    if (outcome != DC_PARTNER_PURGED)
        return dc_failure(outcome);
    if (own_ == role::server)
        dc_failure(outcome);
    return partner_aborted(CMDIF_PARTNER_ERROR);
}

cmdif_result exchange::received(dc_error outcome) const {
    // A call that only receives has no output for the partner to purge, so here DC_PARTNER_PURGED
    // is an ordinary failure.
    return outcome == DC_PARTNER_PURGED ? dc_failure(outcome) : awaited(outcome);
}

cmdif_result exchange::awaited(dc_error outcome) const {
    if (outcome != DC_PARTNER_PURGED && outcome != DC_PARTNER_TRUNCATED)
        return outcome == DC_OK ? CMDIF_OK : dc_failure(outcome);
    const cmdif_result answer =
        partner_aborted(outcome == DC_PARTNER_PURGED ? CMDIF_PARTNER_ERROR : CMDIF_PARTNER_ABORTED);
    // Takes the end of the aborted turn, so that the client's next command can begin. The outcome
    // is ignored, as the abort is already the answer.
    if (own_ == role::client)
        start_sending();
    return answer;
}

cmdif_result exchange::get_object(dc_obj_handle* object, const dc_ident** object_class) const {
    const dc_ident* next = nullptr;
    bool ended = false;
    *object = 0;
    QV_TRY(received(peek_or_finish(next, ended)));
    *object_class = ended ? &partners_end() : next;
    if (ended)
        return CMDIF_END;
    // An attachment is left unconsumed: CMDIF_ATTACHMENT_NEXT sends the caller to
    // get_attachment_header, which answers CMDIF_OBJECT_NEXT in the opposite case.
    return next ? received(dc_receive_obj(conversation_, next, object, true))
                : CMDIF_ATTACHMENT_NEXT;
}

cmdif_result exchange::get_attachment_header(dc_obj_handle* header) const {
    const dc_ident* next = nullptr;
    bool ended = false;
    *header = 0;
    QV_TRY(received(peek_or_finish(next, ended)));
    if (ended || next)
        return ended ? CMDIF_END : CMDIF_OBJECT_NEXT;
    return received(dc_receive_attmheader(conversation_, &cls::attachment_header, header));
}

cmdif_result exchange::abort(qv_rc status, const char* text) const {
    // A lambda, so that QV_TRY leaves only these steps and the check for crossing aborts below
    // sees every outcome.
    const dc_error outcome = [&] {
        // With the turn, this side breaks off its own output; without it, it discards the
        // partner's. The end object with the status follows in both cases, and the flush sends it
        // off.
        const bool has_turn = dc_conv_state(conversation_) == DC_CONV_SEND;
        QV_TRY(has_turn ? dc_conv_truncate(conversation_) : dc_conv_purge(conversation_));
        QV_TRY(own_ == role::client
                   ? send_end_of_command(conversation_, status)
                   : send_end_of_result(conversation_, status, text_or_empty(text)));
        return dc_conv_flush_output(conversation_);
    }();

    // When two aborts cross, the partner's end object must not be taken for the next exchange.
    if (outcome == DC_PARTNER_PURGED || outcome == DC_PARTNER_TRUNCATED)
        read_partners_abort();
    return outcome == DC_OK ? CMDIF_OK : dc_failure(outcome);
}

}  // namespace qv::cmdif

using namespace qv::cmdif;

cmdif_result cmdif_start_structure(dc_conv_handle conversation, int32_t tag) {
    // Both sides may send structures, so the role is looked up instead of being fixed by the call.
    const exchange own = by_own_role(conversation);
    return own.sent(send_structure_start(conversation, tag));
}

cmdif_result cmdif_end_structure(dc_conv_handle conversation) {
    const exchange own = by_own_role(conversation);
    return own.sent(send_structure_end(conversation));
}
