// The table of conversations, and the logical records that they carry.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include <quillmarsh/dc.h>

#include "dc/object/error.h"
#include "dc/object/items.h"

namespace qv::dc {

enum class conv_state : std::uint8_t { reset = 1, receive = 2, send = 4 };

// What has befallen a conversation since it was opened.
enum conv_marks : std::uint8_t { mark_purged = 0x10, mark_truncated = 0x20, mark_failed = 0x40 };

inline constexpr std::int32_t no_binding = -1;

struct dc_conv {
    // A conversation that the partner ended is reset, but stays in use until it is deallocated, so
    // that its handle cannot come to name another.
    bool in_use = false;
    conv_state state = conv_state::reset;
    std::uint8_t marks = 0;
    bool accepted = false;

    // An APPC conversation has a binding until it fails; the others have files.
    std::int32_t binding = no_binding;
    bool uses_files = false;
    std::optional<os_handle> input, output;

    std::int32_t open_attachment = 0;

    // Its first `filled` bytes are the records collected for sending, or those of the last read.
    std::array<std::uint8_t, max_record_size> buffer{};
    std::size_t filled = 0;

    // While receiving: the record taken last, and whether the next must be taken.
    byte_view record;
    bool consumed = true;

    dc_ll_header head() const { return byte_reader(record).read<dc_ll_header>(); }
    byte_view body() const { return record.subspan(head_size); }

    // Turns to the other state, or starts this one afresh, with an empty buffer.
    void enter(conv_state next) {
        state = next;
        filled = 0;
        record = {};
        consumed = true;
    }
};

// Null when the conversation is not in use.
dc_conv* dc_conv_get(dc_conv_handle conversation);

// The frame of a public call on a conversation: runs `work(conversation)`.
template <typename Work>
dc_error with_conversation(dc_conv_handle conversation, Work work,
                           int position = __builtin_LINE()) {
    dc_conv* const found = dc_conv_get(conversation);
    return found ? finished(passed_on(work(*found), position))
                 : refused(DC_ERR_PARAMETER, position);
}

// While `forbids` answers true, accepted APPC conversations neither send nor receive records. The
// store uses it to keep a server from waiting for its client with a transaction open.
void set_transaction_guard(bool (*forbids)());

// DC_ERR_STATE or DC_ERR_TRANSACTION unless the conversation may send or receive a record now.
dc_error require_state(const dc_conv& conv, conv_state needed);

// Brings the conversation in line with an answer of its binding, and gives the error for that.
dc_error apply_answer(dc_conv& conv, std::int32_t answer);

// Collects the body as one record, or sends it in pieces. The buffer's head is rewritten.
dc_error conv_put_ll(dc_conv& conv, dc_item_buffer& body, std::int32_t code,
                     std::int32_t record_class, bool last, std::int32_t piece);

// Hands over the collected records.
dc_error flush(dc_conv& conv, bool end_of_turn = false);

// Hands over what is collected, and then this record on its own.
dc_error send_alone(dc_conv& conv, byte_view record);

// Makes the next record current, unless the current one is not yet consumed.
dc_error take_ll(dc_conv& conv);

}  // namespace qv::dc
