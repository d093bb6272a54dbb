/*
 * Plays the server's end of conversations, one turn at a time, as a parent process directs.
 * serve_scripted accepts a conversation, read_turn puts into words what arrives until the turn
 * comes, and answer carries out the parent's next line. The attachment callbacks share global
 * buffers with the code that starts a transfer. The status of handing over the turn waits in
 * on_turn until the next read_turn takes it up.
 */
#include "ss/scripted_server.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/text.h"
#include "obj/names.h"
#include "support/hex.h"
#include "support/objects.h"

namespace qv::test {
namespace {

// collect appends to this, so read_turn clears it before each attachment.
byte_vector received;
byte_vector to_send;
std::size_t sent = 0, piece = 0;

std::int32_t collect(const void* data, std::int32_t length) {
    append(received, bytes_at(data, std::size_t(length)));
    return 0;
}

std::int32_t provide(void* to, std::int32_t room) {
    // Five bytes with a piece of 3 go out as 3, then 2 if there is room; a further call gives 0.
    const std::size_t count = std::min({piece, std::size_t(room), to_send.size() - sent});
    copy_bytes(to, byte_view(to_send).subspan(sent, count));
    sent += count;
    return std::int32_t(count);
}

// What the turn brought at once: giving the turn reads the partner's first record already.
dc_error on_turn = DC_OK;

bool is_error_indication(dc_error status) {
    return status == DC_PARTNER_TRUNCATED || status == DC_PARTNER_PURGED;
}

std::uint32_t number_of(dc_obj_handle object, const dc_ident& attribute) {
    // Starts at zero because the attribute may fill fewer than four bytes: request_of stores only
    // two.
    std::uint32_t value = 0;
    std::int32_t length = sizeof value;
    dc_get_attr(object, &attribute, &value, &length);
    return value;
}

std::string request_words(dc_obj_handle object) {
    dc_object_id id = dc_null_id();
    std::int32_t length = sizeof id;
    dc_get_attr(object, &attr::request_id, &id, &length);
    return format("R%u,%u,%s", number_of(object, attr::request_code),
                  number_of(object, attr::request_parameter), hex_of_id(id).c_str());
}

// Reads until the turn comes: DC_NO_RECORD, or what ended the conversation.
dc_error read_turn(dc_conv_handle conversation, std::string& heard) {
    // Takes the status and resets it, so an indication met while giving the turn is told once,
    // ahead of all else heard.
    if (is_error_indication(std::exchange(on_turn, DC_OK)))
        heard = "P";
    for (;;) {
        int is_attachment = 0;
        const dc_ident* next = nullptr;
        const dc_error peeked = dc_peek_any(conversation, &is_attachment, &next);
        std::string words;
        if (is_error_indication(peeked)) {
            heard += heard.empty() ? "P" : " P";
            continue;
        }
        if (peeked != DC_OK)
            return peeked;
        if (is_attachment) {
            std::int32_t number = 0;
            received.clear();
            if (dc_receive_open_attachment(conversation, &number) != DC_OK ||
                dc_receive_attachment_consume(conversation, 0, collect) != DC_OK)
                return DC_ERR_PROTOCOL;
            words = format("A%d:%s", number, hex_of(received).c_str());
        } else {
            dc_obj_handle object = 0;
            if (dc_receive_obj(conversation, next, &object, false) != DC_OK)
                return DC_ERR_PROTOCOL;
            if (next->code == cls::ss_request.code)
                words = request_words(object);
            else if (next->code == cls::ss_end.code)
                words = "E";
            else
                words = format("O%d:%zu", next->code, items_of(object).size());
            dc_drop(&object);
        }
        heard += heard.empty() ? words : " " + words;
    }
}

// From "R1,5,-" the substr drops the letter, leaving 1, 5 and the null id. A field without a
// leading number counts as 0; a missing one makes at() throw.
dc_obj_handle request_of(std::string_view words) {
    const auto parts = split(words.substr(1), ",");
    dc_obj_handle object = 0;
    dc_create(&cls::ss_request, &object);
    const std::uint32_t code = std::uint32_t(leading_number(parts.at(0)).value_or(0));
    const std::uint32_t parameter = std::uint32_t(leading_number(parts.at(1)).value_or(0));
    const dc_object_id id =
        parts.at(2) == "-" ? dc_null_id() : dc_id_from_hex(std::string(parts.at(2)).c_str());
    // Two bytes of each four-byte number are stored, its low half on a little-endian host, so
    // 65537 would arrive as 1.
    dc_put_attr(object, &attr::request_code, &code, 2);
    dc_put_attr(object, &attr::request_parameter, &parameter, 2);
    dc_put_attr(object, &attr::request_id, &id, sizeof id);
    return object;
}

// False when the words gave the turn already.
bool answer(dc_conv_handle conversation, const std::string& script) {
    for (const std::string_view words : split(script, " ")) {
        dc_obj_handle object = 0;
        switch (words[0]) {
        case 'R': object = request_of(words); break;
        case 'E': dc_create(&cls::ss_end, &object); break;
        case 'O': {
            // In "O7:0a0b" the code is 7 and the items follow the colon. Spaces already split the
            // script, so the bytes must be written without any.
            const auto colon = words.find(':');
            object = object_of(leading_number(words.substr(1)).value_or(0),
                               from_hex(words.substr(colon + 1)));
            break;
        }
        case 'S': {
            const auto colon = words.find(':');
            piece = std::size_t(leading_number(words.substr(1)).value_or(1));
            to_send = from_hex(words.substr(colon + 1)), sent = 0;
            dc_send_open_attachment(conversation, 1);
            dc_send_attachment_provide(conversation, 1, provide);
            continue;
        }
        case 'N': {
            // "N5" becomes "R15,5,-". The reply gives the turn itself, so false keeps
            // serve_scripted from giving it again, and words after this one are not carried out.
            const std::string nack = format("R15,%s,-", std::string(words.substr(1)).c_str());
            object = request_of(nack);
            on_turn = dc_conv_reply_obj(conversation, object, true, true);
            dc_drop(&object);
            return false;
        }
        case 'P': dc_conv_truncate(conversation); continue;
        // Ends without destructors or exit handlers, so the conversation is not deallocated first.
        case 'X': std::_Exit(ended_by_script);
        default: continue;  // T: only the turn
        }
        dc_send_obj_simple(conversation, object);
        dc_drop(&object);
    }
    return true;
}

}  // namespace

std::string hex_of_id(dc_object_id id) {
    if (dc_id_is_null(id))
        return "-";
    char text[DC_ID_TEXT_SIZE]{};
    dc_id_to_hex(id, text, sizeof text);
    return text;
}

std::string hex_of(byte_view bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes)
        text += format("%02x", byte);
    return text;
}

std::string items_hex(dc_obj_handle object) {
    return hex_of(items_of(object));
}

os_handle next_free_handle() {
    // The set table's semaphore stays open from the first set on.
    dc_set_handle set = 0;
    // Made here so that a first set between two calls does not raise the second result as a leak
    // would.
    dc_set_create(&set, DC_SET_VALUES);
    dc_set_delete(&set);
    const open_file probe("C:\\probe");
    return probe;
}

std::size_t temporary_files() {
    // list throws on a missing folder, so that case is counted as no files.
    return this_machine().exists("C:\\tq") ? this_machine().list("C:\\tq").size() : 0;
}

void serve_scripted() {
    dc_init();
    // The constructor of storage_server takes this line, so it must come before any word about a
    // turn.
    tell_parent("up");
    for (;;) {
        dc_conv_handle conversation = -1;
        if (dc_conv_accept(SS_acceptor, &conversation) != DC_OK)
            return;
        for (;;) {
            std::string heard;
            // Any end but the turn closes this conversation, after telling what came before it, as
            // in "E gone"; the outer loop then accepts the next.
            if (read_turn(conversation, heard) != DC_NO_RECORD) {
                tell_parent(heard.empty() ? "gone" : heard + " gone");
                dc_conv_deallocate(&conversation, true);
                break;
            }
            tell_parent(heard);
            const std::string script = hear_parent();
            // An empty line ends the server itself, not only the conversation.
            if (script.empty())
                return;
            if (answer(conversation, script))
                on_turn = dc_conv_start_to_receive(conversation);
        }
    }
}

}  // namespace qv::test
