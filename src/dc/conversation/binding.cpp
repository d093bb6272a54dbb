#include "dc/conversation/binding.h"

#include <algorithm>
#include <array>
#include <utility>

#include <quillmarsh/appc.h>
#include <quillmarsh/dc_appc.h>

#include "base/status.h"

namespace qv::dc {
namespace {

struct dc_appc_slot {
    std::int32_t conversation = 0;
    std::int32_t result = 0;  // of the last APPC call
    std::int32_t secondary = 0;
    bool in_use = false;
    std::int32_t state = DC_APPC_RESET;
    std::uint8_t version = 0;
};

struct binding_state {
    std::array<dc_appc_slot, DC_APPC_SLOTS> slots;
    std::int32_t last_secondary = 0;
};

binding_state bindings;

constexpr std::int32_t live_states = DC_APPC_SEND | DC_APPC_RECEIVE | DC_APPC_CONFIRM;

// The values by which dc_appc_in_send and dc_appc_prepare_receive tell the state.
constexpr std::int32_t told_sending = 4;
constexpr std::int32_t told_receiving = 2;

dc_appc_slot* slot_at(std::int32_t index) {
    return index >= 0 && index < DC_APPC_SLOTS ? &bindings.slots[std::size_t(index)] : nullptr;
}

dc_appc_slot* slot_in_use(std::int32_t index) {
    dc_appc_slot* const slot = slot_at(index);
    return slot && slot->in_use ? slot : nullptr;
}

// The place for a debugger's breakpoint on every verb.
void dc_appc_trace(const dc_appc_slot&, const char* /*verb*/, std::int32_t /*length*/) {}

// What goes wrong here is not kept: it would hide the failure that led to it.
void dc_appc_abort(dc_appc_slot& slot) {
    dc_appc_trace(slot, "abort", 0);
    std::int32_t result = 0, detail = 0;
    if (slot.state & live_states)
        APPC_send_error(slot.conversation, &result, &detail);
    if (slot.state != DC_APPC_RESET)
        APPC_deallocate(slot.conversation,
                        slot.state == DC_APPC_GONE ? int(APPC_END_LOCAL) : int(SES_END_ABNORMAL),
                        &result, &detail);
    slot = {};
}

// The answer to the slot's last APPC call.
std::int32_t answer_of(dc_appc_slot& slot) {
    bindings.last_secondary = slot.secondary;
    const std::int32_t result = slot.result;
    switch (result) {
    case SES_OK: return DC_APPC_OK;
    case SES_ERROR_FROM_RECEIVER: slot.state = DC_APPC_RECEIVE; return DC_APPC_PURGED;
    case SES_ERROR_FROM_SENDER: return DC_APPC_TRUNCATED;
    case SES_UNREACHABLE:
    case SES_ALLOCATE_FAILED:
    case SES_FAILED:
    case SES_ENDED_ABNORMALLY:
    case SES_ENDED_NORMALLY:
    case SES_NO_SESSION: slot.state = DC_APPC_GONE; break;
    }
    // A refused call leaves the session open, so that too is ended here.
    dc_appc_abort(slot);
    return result == SES_ENDED_NORMALLY ? DC_APPC_ENDED : DC_APPC_FAILED;
}

// Runs `verb(slot)` if the slot is in one of the states.
template <typename Verb>
std::int32_t in_state(std::int32_t index, std::int32_t states, Verb verb) {
    dc_appc_slot* const slot = slot_in_use(index);
    if (slot && (slot->state & states))
        return verb(*slot);
    dc_appc_end(index);
    return DC_APPC_REFUSED;
}

std::int32_t enter_receive(dc_appc_slot& slot) {
    slot.state = DC_APPC_RECEIVE;
    return DC_APPC_OK;
}

}  // namespace

std::int32_t last_secondary_code() {
    return bindings.last_secondary;
}

}  // namespace qv::dc

using namespace qv::dc;

int32_t dc_appc_register(int32_t state, int32_t conversation, int32_t* slot) {
    const auto free = std::ranges::find(bindings.slots, false, &dc_appc_slot::in_use);
    if (free == bindings.slots.end())
        return DC_APPC_REFUSED;
    *free = {.conversation = conversation,
             .in_use = true,
             .state = state,
             .version = APPC_get_version()};
    *slot = int32_t(free - bindings.slots.begin());
    return DC_APPC_OK;
}

int32_t dc_appc_release(int32_t slot, int32_t* conversation) {
    dc_appc_slot* const bound = slot_in_use(slot);
    if (!bound)
        return DC_APPC_REFUSED;
    *conversation = bound->conversation;
    *bound = {};
    return DC_APPC_OK;
}

int32_t dc_appc_send(int32_t slot, const void* data, int32_t length, int end_of_turn) {
    return in_state(slot, DC_APPC_SEND, [&](dc_appc_slot& bound) {
        dc_appc_trace(bound, "send", length);
        APPC_send_data(bound.conversation, data, length, end_of_turn, &bound.result,
                       &bound.secondary);
        return answer_of(bound);
    });
}

int32_t dc_appc_receive(int32_t slot, void* buffer, int32_t* length) {
    int32_t received = std::exchange(*length, 0);
    return in_state(slot, DC_APPC_SEND | DC_APPC_RECEIVE, [&](dc_appc_slot& bound) -> int32_t {
        dc_appc_trace(bound, "receive", received);
        enter_receive(bound);
        int32_t what = 0;
        APPC_receive_and_wait(bound.conversation, buffer, &received, &what, &bound.result,
                              &bound.secondary);
        QV_TRY(answer_of(bound));
        if (what == SES_RECEIVED_TURN) {
            bound.state = DC_APPC_SEND;
        } else if (what == SES_RECEIVED_DATA) {
            *length = received;
        } else {
            dc_appc_abort(bound);
            return DC_APPC_FAILED;
        }
        return DC_APPC_OK;
    });
}

int32_t dc_appc_error(int32_t slot) {
    return in_state(slot, live_states, [](dc_appc_slot& bound) -> int32_t {
        dc_appc_trace(bound, "error", 0);
        APPC_send_error(bound.conversation, &bound.result, &bound.secondary);
        QV_TRY(answer_of(bound));
        bound.state = DC_APPC_SEND;
        return DC_APPC_OK;
    });
}

int32_t dc_appc_deallocate(int32_t slot) {
    dc_appc_slot* const bound = slot_in_use(slot);
    if (!bound)
        return DC_APPC_REFUSED;
    if (dc_appc_check_send(slot) != DC_APPC_OK)
        return DC_APPC_FAILED;
    dc_appc_trace(*bound, "deallocate", 0);
    APPC_deallocate(bound->conversation, SES_END_NORMAL, &bound->result, &bound->secondary);
    QV_TRY(answer_of(*bound));
    *bound = {};
    return DC_APPC_OK;
}

void dc_appc_end(int32_t slot) {
    if (dc_appc_slot* const bound = slot_in_use(slot))
        dc_appc_abort(*bound);
}

int32_t dc_appc_check_send(int32_t slot) {
    return in_state(slot, DC_APPC_SEND, [](dc_appc_slot&) { return DC_APPC_OK; });
}

int32_t dc_appc_in_send(int32_t slot, int32_t, int32_t* value) {
    QV_TRY(dc_appc_check_send(slot));
    *value = told_sending;
    return DC_APPC_OK;
}

int32_t dc_appc_flush(int32_t slot) {
    return dc_appc_check_send(slot);
}

int32_t dc_appc_prepare_receive(int32_t slot, int32_t, int32_t* value) {
    QV_TRY(in_state(slot, DC_APPC_SEND | DC_APPC_RECEIVE, enter_receive));
    *value = told_receiving;
    return DC_APPC_OK;
}

int32_t dc_appc_confirmed(int32_t slot) {
    return in_state(slot, DC_APPC_CONFIRM, enter_receive);
}

int32_t dc_appc_state_of(int32_t slot) {
    const dc_appc_slot* const found = slot_at(slot);
    return found ? found->state : DC_APPC_REFUSED;
}

int32_t dc_appc_test_flag(int32_t slot, int32_t flag) {
    return slot_in_use(slot) ? int32_t(flag == 0) : int32_t(DC_APPC_REFUSED);
}

uint8_t dc_appc_version(int32_t slot) {
    const dc_appc_slot* const bound = slot_in_use(slot);
    return bound ? bound->version : 0;
}

int32_t dc_appc_count() {
    return int32_t(std::ranges::count(bindings.slots, true, &dc_appc_slot::in_use));
}

const char* dc_nonempty_or_null(const char* text) {
    return text && *text ? text : nullptr;
}
