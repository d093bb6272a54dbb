/*
 * Runs the conversations with storage servers and turns DC statuses into SS results. One shared
 * state holds a standing and a single conversation slot, which of them is current, the wanted
 * connection record, the request being built and the last reply. A slot must be selected first,
 * since sending, receiving and committing work on the current one; then a request is built and
 * flushed, the turn given, the reply read and the exchange committed. Conversation failures that
 * reach checked go on to ss_check_status, which may read the partner's reason or drop the slot.
 */
#include "ss/exchange.h"

#include <algorithm>
#include <cstring>

#include <quillmarsh/appc.h>
#include <quillmarsh/commo.h>
#include <quillmarsh/dc_appc.h>

#include "base/status.h"
#include "base/text.h"
#include "dc/object/error.h"
#include "ss/request_format.h"

namespace qv::ss {
namespace {

constexpr const char* module = "ssinside";
// Used both to allocate and to wait for an attach, so both ends have to keep the same value.
constexpr std::int32_t connect_value = 9;
constexpr int connect_attempts = 8;
constexpr std::uint32_t connect_pause_seconds = 2;
constexpr std::int32_t log_module = 1;
constexpr std::int32_t nack_log_module = 100;
constexpr std::int32_t acceptor_log_module = 5;

// Row 3 keeps a pointer to each text, so the texts live in a ring as long as the row's own.
char* trace_buffer() {
    // A text is overwritten after 32 more calls, whichever function made them. The counter may
    // wrap without harm, since 32 divides its range.
    static std::array<std::array<char, 48>, 32> ring{};
    static std::size_t next = 0;
    return ring[next++ % ring.size()].data();
}

dc_error_type type_of(dc_error status) {
    return dc_error_type_of(status);
}

bool is_conversation_failure(dc_error status) {
    return (status & DC_CLASS_MASK) == DC_CLASS_CONVERSATION;
}

}  // namespace

exchange_state& exchange() {
    static exchange_state state;
    return state;
}

dc_conv_handle current_conversation() {
    return exchange().slots[std::size_t(exchange().current)].conversation;
}

std::string_view partner_of(const connection_record& record) {
    return field_text(record);
}

void ss_trace(const char* event, int line, std::int32_t a, std::int32_t b) {
    char* text = trace_buffer();
    std::snprintf(text, 48, "SSins%-10.10s%5d:%5x(%5x)", event, line, unsigned(a), unsigned(b));
    log_trace(LOG_TRACE_ACTIVITY, text);
}

std::int32_t kept(std::int32_t status) {
    dc::errors().conversation_detail = status;
    return status;
}

void add_note(int slot, std::int32_t status, std::int32_t detail) {
    // A member that keeps failing without ending its conversations keeps only the recent notes.
    constexpr std::size_t most_notes = 64;
    auto& notes = exchange().notes;
    if (notes.size() == most_notes)
        notes.erase(notes.begin());
    notes.push_back({slot, status, detail});
}

void print_notes(int slot, const char* text) {
    auto& notes = exchange().notes;
    const auto chosen = [&](const note& n) { return slot < 0 || n.slot == slot; };
    // Notes whose details are all zero are not worth an entry. Once one has a detail, all the
    // chosen ones are printed; a negative slot chooses every note.
    const bool worth_it = std::any_of(notes.begin(), notes.end(),
                                      [&](const note& n) { return chosen(n) && n.detail; });
    if (worth_it && log_open_entry(nullptr, LOG_CLASS_INFO, nullptr) == LOG_OK) {
        for (const note& n : notes)
            if (chosen(n))
                log_put_text(
                    format("%d:%x(%x)\n", n.slot, unsigned(n.status), unsigned(n.detail)).c_str());
        log_put_text(text);
        log_close_entry();
    }
    // Cleared whether or not they were printed, so the next report starts fresh.
    clear_notes(slot);
}

void clear_notes(int slot) {
    auto& notes = exchange().notes;
    std::erase_if(notes, [&](const note& n) { return slot < 0 || n.slot == slot; });
}

std::int32_t ss_connector(std::int32_t* binding) {
    // The partner comes from wanted, so that must be set before a conversation is allocated. The
    // copy gives APPC a terminated string.
    const std::string partner(partner_of(exchange().wanted));
    std::int32_t detail = 0;
    for (int attempt = 1; attempt <= connect_attempts; ++attempt) {
        std::int32_t conversation = 0, result = 0, ignored = 0;
        if (APPC_allocate(0, partner.c_str(), connect_value, 0, &conversation, &result, &detail) ==
            SES_OK) {
            if (dc_appc_register(DC_APPC_SEND, conversation, binding) == DC_APPC_OK)
                return 0;
            // Without a binding the conversation is of no use and is ended before the next try.
            // Its detail goes to ignored, so the warning below still shows the one from the last
            // allocate.
            APPC_deallocate(conversation, SES_END_ABNORMAL, &result, &ignored);
        }
        // No pause follows the last attempt: 8 attempts have 7 pauses of 2 seconds, 14 in all.
        if (attempt < connect_attempts)
            OS_sleep(connect_pause_seconds);
    }
    log_entry(nullptr, LOG_CLASS_WARNING,
              format("SSM: Could not allocate Storage Server conversation,                 "
                     "mst=%d, dts=0x%X/%d",
                     5, unsigned(detail), detail)
                  .c_str(),
              nullptr);
    return 1;
}

std::int32_t ss_acceptor(std::int32_t* binding) {
    std::int32_t conversation = 0, result = 0, detail = 0;
    if (APPC_wait_attach(APPC_KIND_TRANSPORT_1, connect_value, 0, &conversation, &result,
                         &detail) == SES_OK)
        return dc_appc_register(DC_APPC_RECEIVE, conversation, binding);
    log_write("SS: Storage Server wait_attach failed",
              LOG_STATUS_CODE(detail, acceptor_log_module));
    return 1;
}

// The standing conversation is never started here: asking for it while it is closed gives
// SS_NOT_OPEN and leaves current alone.
std::int32_t ss_select_slot(int slot) {
    exchange_state& state = exchange();
    if (slot == standing_slot) {
        if (!state.slots[standing_slot].open)
            return SS_NOT_OPEN;
        state.current = standing_slot;
        return SS_OK;
    }
    const conversation_slot& standing = state.slots[standing_slot];
    // Work for the server of the standing conversation goes over that one, so current may become
    // standing_slot though the single slot was asked for. Only the partner name is compared, not
    // the rest of the record.
    if (standing.open && partner_of(standing.record) == partner_of(state.wanted)) {
        state.current = standing_slot;
        return SS_OK;
    }
    conversation_slot& single = state.slots[single_slot];
    if (!single.open) {
        const dc_error rc = dc_conv_allocate(ss_connector, &single.conversation);
        if (rc != DC_OK) {
            add_note(single_slot, rc, dc_error_detail_of(DC_CLASS_CONVERSATION));
            return SS_NOT_OPEN;
        }
        single.open = true;
        single.record = state.wanted;
        // ss_check_status looks for a partner's refusal only when opened is set.
        state.opened = true;
    }
    state.current = single_slot;
    return SS_OK;
}

// Turns a DC status into an SS result. A conversation failure may close the current slot on the
// way, so callers must not count on the slot being open after a failure.
std::int32_t checked(dc_error status, const char* call, const char* in_module, int line) {
    if (status == DC_OK)
        return SS_OK;
    char* text = trace_buffer();
    std::snprintf(text, 48, "%.30s %s", call, in_module);
    log_trace(LOG_TRACE_ACTIVITY, text);
    ss_trace("dc failed", line, status, dc_error_detail_of(type_of(status).error_class));
    if (is_conversation_failure(status))
        return ss_check_status(status);
    log_write("SSdc error:", LOG_STATUS_CODE(status, log_module));
    return SS_DC_FAILED;
}

// Leaves one request in state.request, replacing any earlier one; after a failure there is none.
std::int32_t ss_request_build(std::int32_t code, dc_object_id id, std::int32_t parameter) {
    exchange_state& state = exchange();
    dc_drop(&state.request);
    const std::uint32_t code_value = std::uint32_t(code),
                        parameter_value = std::uint32_t(parameter);
    // Two bytes are taken from the start of each 32-bit value, so on a little-endian machine a
    // code of 0x12345 would go out as 0x2345.
    if (dc_create(&cls::ss_request, &state.request) != DC_OK ||
        dc_put_attr(state.request, code_attribute, &code_value, 2) != DC_OK ||
        dc_put_attr(state.request, parameter_attribute, &parameter_value, 2) != DC_OK ||
        dc_put_attr(state.request, id_attribute, &id, sizeof id) != DC_OK) {
        dc_drop(&state.request);
        log_write("SSdc error:", LOG_STATUS_CODE(dc_error_detail_of(DC_CLASS_GENERAL), log_module));
        return SS_DC_FAILED;
    }
    return SS_OK;
}

std::int32_t ss_send_end() {
    dc_obj_handle end = 0;
    if (dc_create(&cls::ss_end, &end) != DC_OK)
        return SS_DC_FAILED;
    const std::int32_t rc = SS_CHECKED(dc_send_obj_simple(current_conversation(), end), module);
    dc_drop(&end);
    return rc;
}

std::int32_t ss_flush_request(bool end) {
    exchange_state& state = exchange();
    // The request is dropped whether or not it was sent, so it must be built again for another
    // try. ss_end follows only a request that went out.
    std::int32_t rc = SS_CHECKED(dc_send_obj_simple(current_conversation(), state.request), module);
    dc_drop(&state.request);
    if (rc == SS_OK && end)
        rc = ss_send_end();
    return rc;
}

std::int32_t ss_client_send_obj(dc_obj_handle object) {
    return SS_CHECKED(dc_send_obj_simple(current_conversation(), object), module);
}

std::int32_t ss_turn() {
    return SS_CHECKED(dc_conv_start_to_receive(current_conversation()), module);
}

// Takes the partner's next request object into state.last. When there is nothing to read, last
// becomes zero and the result is still SS_OK, so callers must look at last.code as well as at the
// result.
std::int32_t ss_read_reply() {
    exchange_state& state = exchange();
    int is_attachment = 0;
    const dc_ident* next = nullptr;
    // The turn may have come back already.
    const dc_error peeked = dc_conv_state(current_conversation()) == DC_CONV_SEND
                                ? DC_NO_RECORD
                                : dc_peek_any(current_conversation(), &is_attachment, &next);
    if (peeked == DC_NO_RECORD) {
        state.last = {0, 0, dc_null_id()};
        return SS_OK;
    }
    if (peeked != DC_OK)
        return checked(peeked, "dc_peek_any", module, __LINE__);
    if (is_attachment || next->code != cls::ss_request.code) {
        ss_trace("reply?", __LINE__, is_attachment, next ? next->code : 0);
        return SS_ABORTED;
    }
    dc_obj_handle answer = 0;
    QV_TRY(SS_CHECKED(dc_receive_obj(current_conversation(), &cls::ss_request, &answer, true),
                      module));
    // Zeroed first, because an attribute that was put with 2 bytes fills only part of the 4 here.
    std::uint32_t code = 0, parameter = 0;
    dc_object_id id = dc_null_id();
    std::int32_t length = sizeof code;
    dc_get_attr(answer, code_attribute, &code, &length);
    length = sizeof parameter;
    dc_get_attr(answer, parameter_attribute, &parameter, &length);
    length = sizeof id;
    if (dc_get_attr(answer, id_attribute, &id, &length) != DC_OK)
        id = dc_null_id();
    dc_drop(&answer);
    state.last = {std::int32_t(code), std::int32_t(parameter), id};
    return SS_OK;
}

// With turned set the turn has been given already and is not given again. Each pass takes one
// ss_end from the partner, until the turn is back or no record is left. An attachment or another
// object gives SS_ABORTED.
std::int32_t ss_commit_conv(bool turned) {
    if (!turned)
        QV_TRY(ss_turn());
    while (dc_conv_state(current_conversation()) != DC_CONV_SEND) {
        int is_attachment = 0;
        const dc_ident* next = nullptr;
        const dc_error peeked = dc_peek_any(current_conversation(), &is_attachment, &next);
        if (peeked == DC_NO_RECORD)
            return SS_OK;
        if (peeked != DC_OK)
            return checked(peeked, "dc_peek_any", module, __LINE__);
        if (is_attachment || next->code != cls::ss_end.code)
            return SS_ABORTED;
        dc_obj_handle end = 0;
        QV_TRY(
            SS_CHECKED(dc_receive_obj(current_conversation(), &cls::ss_end, &end, false), module));
        dc_drop(&end);
    }
    return SS_OK;
}

// The reason travels as the request's parameter with a null id; detail is only traced and not
// sent.
std::int32_t ss_send_nack(std::int32_t reason, std::int32_t detail) {
    ss_trace("SS NAck", __LINE__, reason, detail);
    if (reason == 13 || reason == 1)
        log_write("SS server NAck", LOG_STATUS_CODE(reason, nack_log_module));
    QV_TRY(ss_request_build(nack, dc_null_id(), reason));
    exchange_state& state = exchange();
    const std::int32_t rc =
        SS_CHECKED(dc_conv_reply_obj(current_conversation(), state.request, true, true), module);
    dc_drop(&state.request);
    return rc;
}

// Works on the slot given, current or not, and leaves current where it is. A slot that is already
// closed is simply cleared.
std::int32_t ss_close_slot(int slot) {
    if (slot != single_slot && slot != standing_slot)
        return 1;
    conversation_slot& chosen = exchange().slots[std::size_t(slot)];
    if (chosen.open)
        dc_conv_deallocate(&chosen.conversation, false);
    chosen = {};
    return 0;
}

// slot only picks the notes to print; the conversation ended is the current one.
void ss_end_conv(int slot) {
    print_notes(slot, "SS:conv.end");
    exchange_state& state = exchange();
    conversation_slot& current = state.slots[std::size_t(state.current)];
    if (!current.open)
        return;
    // With the turn on this side, a standing conversation stays open for the next request and a
    // single one is deallocated without the abort flag. Without the turn, either kind is broken
    // off.
    if (dc_conv_state(current.conversation) == DC_CONV_SEND) {
        if (state.current == standing_slot)
            return;
        dc_conv_deallocate(&current.conversation, false);
    } else {
        dc_conv_deallocate(&current.conversation, true);
    }
    current = {};
}

void ss_abort_slot() {
    exchange_state& state = exchange();
    conversation_slot& current = state.slots[std::size_t(state.current)];
    if (!current.open) {
        ss_trace("SSabort d", __LINE__, state.current, 0);
        return;
    }
    ss_trace("SSabort c", __LINE__, state.current, current.conversation);
    dc_conv_deallocate(&current.conversation, true);
    // An empty slot reads as closed, which is how connect_to learns that it must start the
    // conversation again.
    current = {};
}

// A conversation failure: the partner's end, its NAck or refusal after an error indication, or
// anything else, which ends the exchange.
std::int32_t ss_check_status(dc_error status) {
    if (status == DC_OK)
        return SS_OK;
    exchange_state& state = exchange();
    conversation_slot& current = state.slots[std::size_t(state.current)];
    if (is_conversation_failure(status))
        add_note(state.current, status, dc_error_detail_of(DC_CLASS_CONVERSATION));
    const std::int32_t number = status & DC_NUMBER_MASK;
    if (number == DC_ERR_DEALLOCATED) {
        if (current.open) {
            OS_sleep(1);
            dc_conv_deallocate(&current.conversation, false);
            current = {};
        }
        return SS_NOT_OPEN;
    }
    // Reading the refusal goes through checked and may come back here. The flag then sends the
    // inner call to the abort below instead of reading again without end.
    static bool reading_refusal = false;
    if ((number == DC_ERR_PURGED || number == DC_ERR_TRUNCATED) && state.opened &&
        !reading_refusal) {
        state.last.code = state.last.parameter = 0;
        reading_refusal = true;
        // The reply is read first and the partner's end after it; the turn is not given again,
        // hence true. When both succeed the slot is left open.
        const bool read = ss_read_reply() == SS_OK && ss_commit_conv(true) == SS_OK;
        reading_refusal = false;
        if (read) {
            state.refused = true;
            // For a nack the parameter is the reason: 13 comes back as 13, while 0 gives
            // SS_DC_FAILED.
            if (state.last.code == refusal)
                return SS_DC_FAILED;
            // A partner that broke off and names no reason has still refused.
            return state.last.parameter != 0 ? state.last.parameter : SS_DC_FAILED;
        }
    }
    // Only traces if the failed read has already dropped the slot.
    ss_abort_slot();
    return SS_ABORTED;
}

}  // namespace qv::ss

int32_t SS_acceptor(int32_t* binding) {
    return qv::ss::ss_acceptor(binding);
}
