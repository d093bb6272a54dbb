// What client and server do alike on their conversation.
#pragma once

#include <cstdint>

#include "cmdif/state.h"
#include "dc/object/objects.h"

namespace qv::cmdif {

enum class role { client, server };

class exchange {
public:
    exchange(dc_conv_handle conversation, role own) : conversation_(conversation), own_(own) {}

    // ---- Steps ----

    // Gives the turn if this side has it.
    dc_error start_receiving() const;

    // Takes the partner's end of turn if that is still to come.
    dc_error start_sending() const;

    // The object that opens a command or result; anything else is consumed and refused.
    dc_error receive_opening(const dc_ident& object_class, dc::owned_object& object) const;

    // Consumes the partner's end object if that is next.
    dc_error take_end(bool& ended) const;

    // Waits for what follows an end object. Only an abort counts against the finished exchange.
    dc_error settle() const;

    dc_error open_attachment(std::int32_t number, dc_obj_handle header) const;

    // ---- The answer to the outcome of some steps. If the partner has aborted, they read why. ----

    cmdif_result sent(dc_error outcome) const;
    cmdif_result received(dc_error outcome) const;

    // For a call that gave the turn, and so may meet an abort of either kind.
    cmdif_result awaited(dc_error outcome) const;

    // ---- Whole calls ----

    cmdif_result get_object(dc_obj_handle* object, const dc_ident** object_class) const;
    cmdif_result get_attachment_header(dc_obj_handle* header) const;
    cmdif_result abort(qv_rc status, const char* text) const;

private:
    // The class of the next object, null for an attachment. A client passes over ALIVE objects.
    dc_error peek(const dc_ident*& next) const;

    // The same, but at the partner's end object it finishes the exchange and sets `ended`.
    dc_error peek_or_finish(const dc_ident*& next, bool& ended) const;

    const dc_ident& partners_end() const;
    dc_error read_partners_abort() const;
    cmdif_result partner_aborted(cmdif_result answer) const;

    dc_conv_handle conversation_;
    role own_;
};

}  // namespace qv::cmdif
