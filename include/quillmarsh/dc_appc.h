/* The binding of data-container conversations to APPC conversations. Part of qv_dc.
 *
 * A slot holds one APPC conversation and knows which verbs its state allows. Any other verb ends
 * the conversation abnormally and answers DC_APPC_REFUSED. A connector or acceptor needs only
 * dc_appc_register.
 */
#ifndef QUILLMARSH_DC_APPC_H
#define QUILLMARSH_DC_APPC_H

#include <quillmarsh/api.h>

QV_BEGIN_C

enum { DC_APPC_SLOTS = 6 };

enum {
    DC_APPC_RESET = 1,
    DC_APPC_SEND = 2,
    DC_APPC_RECEIVE = 4,
    DC_APPC_CONFIRM = 8,
    DC_APPC_GONE = 16
};

/* The answers. After the last three the slot is free. */
enum {
    DC_APPC_OK = 0,
    DC_APPC_PURGED = 1,
    DC_APPC_TRUNCATED = 2,
    DC_APPC_ENDED = 3,
    DC_APPC_FAILED = 4,
    DC_APPC_REFUSED = 5 /* also a bad slot, or no free one */
};

/* `state` is DC_APPC_SEND for a conversation that this side opened, DC_APPC_RECEIVE for one that it
 * accepted. */
int32_t dc_appc_register(int32_t state, int32_t conversation, int32_t* slot);

/* Frees the slot and leaves the conversation to the caller. */
int32_t dc_appc_release(int32_t slot, int32_t* conversation);

int32_t dc_appc_send(int32_t slot, const void* data, int32_t length, int end_of_turn);

/* *length is the size of the buffer, and becomes that of the data: 0 when the turn came. */
int32_t dc_appc_receive(int32_t slot, void* buffer, int32_t* length);

/* Sends an error indication, after which this side holds the turn. */
int32_t dc_appc_error(int32_t slot);

/* A normal end; without the turn an abnormal one, and DC_APPC_FAILED. */
int32_t dc_appc_deallocate(int32_t slot);

/* An error indication and an abnormal end, if the slot is in use. */
void dc_appc_end(int32_t slot);

/* Three tests that this side holds the turn; the second sets *value to 4 if it does. */
int32_t dc_appc_check_send(int32_t slot);
int32_t dc_appc_in_send(int32_t slot, int32_t reserved, int32_t* value);
int32_t dc_appc_flush(int32_t slot);

/* Enter the receive state without telling the partner: the first, which sets *value to 2, from the
 * send or receive state, the second from the confirm state. */
int32_t dc_appc_prepare_receive(int32_t slot, int32_t reserved, int32_t* value);
int32_t dc_appc_confirmed(int32_t slot);

/* The state, or 1 when the flag is 0 and otherwise 0; both DC_APPC_REFUSED for a bad slot. */
int32_t dc_appc_state_of(int32_t slot);
int32_t dc_appc_test_flag(int32_t slot, int32_t flag);

/* 0 for a slot that is not in use. */
uint8_t dc_appc_version(int32_t slot);

/* The number in use. */
int32_t dc_appc_count(void);

/* NULL for an empty text too. */
const char* dc_nonempty_or_null(const char* text);

QV_END_C

#endif
