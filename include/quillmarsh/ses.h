/* rysess: half-duplex sessions over transport connections.
 *
 * One side holds the turn and sends records while the other receives. A record begins with its own
 * length, big-endian, and several may be sent in one call. A call returns a result below and sets
 * *detail to 0, to a code below or to the transport layer's. SES_FAILED and both endings close the
 * connection and free the session. A session is used by one thread.
 */
#ifndef QUILLMARSH_SES_H
#define QUILLMARSH_SES_H

#include <quillmarsh/api.h>

QV_BEGIN_C

enum {
    SES_OK = 0,
    SES_UNREACHABLE = 1,
    SES_ALLOCATE_FAILED = 2, /* no such transport, or another failure */
    SES_BAD_CALL = 3,
    SES_FAILED = 4,
    SES_ENDED_ABNORMALLY = 5,
    SES_ENDED_NORMALLY = 6,
    SES_ERROR_FROM_RECEIVER = 7, /* the partner dropped our data and took the turn */
    SES_ERROR_FROM_SENDER = 8,   /* the partner broke off its sending and keeps the turn */
    SES_NO_SESSION = 9,
    SES_NO_CALLER = 10,
    SES_NO_ANSWER = 11,
    SES_REFUSED = 12
};

enum {
    SES_DETAIL_NO_MEMORY = -21,
    SES_DETAIL_PROTOCOL = -22,
    SES_DETAIL_CONNECTION_GONE = -23,
    SES_DETAIL_BAD_SESSION = -24,
    SES_DETAIL_BAD_LENGTH = -25, /* of a record or of the connect text */
    SES_DETAIL_BAD_STATE = -26,
    SES_DETAIL_BUFFER_TOO_SMALL = -27,
    SES_DETAIL_BAD_TYPE = -28,
    SES_DETAIL_NOTHING_RECEIVED = -29
};

enum { SES_MAX_RECORD_LENGTH = 4104, SES_MAX_TEXT_LENGTH = 255 };

/* The one session flag with a meaning here: the connect exchange carries a byte and a text. */
enum { SES_FLAG_TEXT = 0x10 };

/* What a receive brought. */
enum { SES_RECEIVED_TURN = 0, SES_RECEIVED_DATA = 1 };

/* The ways to end a session. */
enum {
    SES_END_CLOSE = 0, /* without telling the partner */
    SES_END_NORMAL = 1,
    SES_END_ABNORMAL = 2,
    SES_END_RELEASE = 3, /* before binding: give up the connection's index, but leave it open */
    SES_END_FORGET = 4   /* free the session and leave the connection to the caller */
};

/* Connects and negotiates; the caller then holds the turn. A negative `transport` picks the first
 * transport of that type code. The defaults are unit class 3 for any but 1 to 3, window 10 for a
 * negative one (0 asks for no confirmations), 5 retry seconds unless they are positive, and a
 * time-out as for TP_connect. SES_REFUSED unless the partner grants all of `flags`. */
int32_t SES_allocate(int32_t flags, int32_t transport, const char* partner, int32_t connect_value,
                     int32_t connect_argument, int32_t unit_class, int32_t window,
                     int32_t retry_seconds, int32_t timeout_seconds, int32_t user_value,
                     uint8_t text_byte, const char* text, int32_t* session, int32_t* detail);

/* Waits for a partner, without limit unless `wait_seconds` is positive. The session must be bound
 * before it carries records. */
int32_t SES_wait_attach(int32_t transport, int32_t listen_argument, int32_t wait_seconds,
                        int32_t timeout_seconds, int32_t user_value, int32_t* session,
                        int32_t* detail);

/* Answers the partner's connect, granting those of its flags that are in `own_flags`; the partner
 * then holds the turn. `text_byte` and `text` may be NULL; `text` needs SES_MAX_TEXT_LENGTH + 1
 * bytes. A refusal frees the session too. */
int32_t SES_bind_attach(int32_t own_flags, int32_t session, int32_t unit_class, int32_t window,
                        int32_t* flags, uint8_t* text_byte, char* text, int32_t* detail);

/* Sends 2 to SES_MAX_RECORD_LENGTH bytes, and with `last_in_turn` the turn along with them. */
int32_t SES_send_data(int32_t session, const void* record, int32_t length, int last_in_turn,
                      int32_t* detail);

/* Reports an error. A side that is receiving first drops what the partner sends, up to its next
 * confirmation request or end of turn, and so takes the turn. */
int32_t SES_send_error(int32_t session, int32_t* detail);

/* Gives up the turn if this side holds it, and waits. *length is the size of the buffer, at least
 * SES_MAX_RECORD_LENGTH, and becomes that of the data. */
int32_t SES_receive_and_wait(int32_t session, void* buffer, int32_t* length, int32_t* what,
                             int32_t* detail);

/* The partner is told of a normal or abnormal end only while this side holds the turn. */
int32_t SES_deallocate(int32_t session, int32_t type, int32_t* detail);

/* The number of sessions in use. */
int32_t SES_get_used_resources(void);

/* What was negotiated; SES_BAD_CALL for an unknown session. */
int32_t SES_get_session_info(int32_t session, int32_t* partner_version, int32_t* unit_class,
                             int32_t* window, int32_t* flags, int32_t* connection, int32_t* detail);

QV_END_C

#endif
