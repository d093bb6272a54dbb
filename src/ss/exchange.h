// One request exchange with a storage server: the two conversation slots, the request being built,
// the last reply, and how a failing conversation call is answered.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <quillmarsh/dc_ss.h>

namespace qv::ss {

// Slot 1 is the standing conversation; slot 0 is opened for one request.
enum slot_number : int { single_slot = 0, standing_slot = 1 };

using connection_record = std::array<char, SS_CONNECTION_SIZE>;

struct conversation_slot {
    dc_conv_handle conversation = -1;
    connection_record record{};
    bool open = false;
};

struct note {
    int slot;
    std::int32_t status, detail;
};

struct reply {
    std::int32_t code = 0, parameter = 0;
    dc_object_id id{};
};

struct exchange_state {
    int current = single_slot;
    std::array<conversation_slot, 2> slots;
    connection_record wanted{};  // whom slot 0 is opened to
    dc_obj_handle request = 0;
    reply last;
    bool opened = false;   // a storage-server conversation was opened in this process
    bool refused = false;  // the exchange failed on the partner's refusal, which was read whole
    std::vector<note> notes;
};

exchange_state& exchange();

dc_conv_handle current_conversation();
std::string_view partner_of(const connection_record& record);

// 0, or SS_NOT_OPEN when slot 1 is closed or slot 0 cannot be opened.
std::int32_t ss_select_slot(int slot);

// 0, or SS_DC_FAILED.
std::int32_t ss_request_build(std::int32_t code, dc_object_id id, std::int32_t parameter);

// Sends the request being built, and with `end` an end object.
std::int32_t ss_flush_request(bool end);
std::int32_t ss_send_end();
std::int32_t ss_client_send_obj(dc_obj_handle object);
std::int32_t ss_turn();

// 0 with exchange().last filled, SS_ABORTED for an attachment or an object of another class.
std::int32_t ss_read_reply();

// Drops the partner's end objects: 0 when the turn came back, SS_ABORTED when anything else came.
std::int32_t ss_commit_conv(bool turned);

std::int32_t ss_send_nack(std::int32_t reason, std::int32_t detail);

// An id set as attachment 1.
std::int32_t ss_send_set(dc_set_handle set, bool values);
std::int32_t ss_receive_set(dc_set_handle set, bool values);

// Makes "tq", the folder of a member's temporary files, unless it is there. What they hold comes
// from the databases, so the folder is for its owner alone.
void ss_make_temporary_directory();

// A new temporary file in "tq", open, and its path.
std::int32_t ss_create_att_file(os_handle& file, std::string& path);

std::int32_t ss_close_slot(int slot);
void ss_end_conv(int slot);
void ss_abort_slot();

// What a failing conversation call makes of the exchange (see the implementation).
std::int32_t ss_check_status(dc_error status);

// A data-container call's result: 0, what ss_check_status makes of a conversation failure, or
// SS_DC_FAILED after a trace line and, but for conversation failures, a log entry.
std::int32_t checked(dc_error status, const char* call, const char* module, int line);
#define SS_CHECKED(call, module) ::qv::ss::checked((call), #call, (module), __LINE__)

// Notes of conversation failures, printed as one INFO entry with the text; slot -1 is all slots.
void add_note(int slot, std::int32_t status, std::int32_t detail);
void print_notes(int slot, const char* text);
void clear_notes(int slot);

// "SSins" trace lines of row 3.
void ss_trace(const char* event, int line, std::int32_t a, std::int32_t b);

// A status of the client calls, kept as the conversation detail of the error record.
std::int32_t kept(std::int32_t status);

// Opens the conversation to the wanted partner, as dc_conv_allocate's establisher.
std::int32_t ss_connector(std::int32_t* binding);

// Accepts a member's conversation, for the storage server program.
std::int32_t ss_acceptor(std::int32_t* binding);

}  // namespace qv::ss
