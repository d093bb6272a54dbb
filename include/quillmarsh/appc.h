/* qv_appc: conversations between the suite's programs.
 *
 * A conversation is a session of <quillmarsh/ses.h>, whose results, details and limits apply, with
 * the suite's defaults. A call that has a `result` stores there what it returns.
 */
#ifndef QUILLMARSH_APPC_H
#define QUILLMARSH_APPC_H

#include <quillmarsh/ses.h>

QV_BEGIN_C

/* Where APPC_wait_attach listens. */
enum {
    APPC_KIND_TRANSPORT_0 = -1,
    APPC_KIND_TRANSPORT_1 = 0,
    APPC_KIND_TYPE_3 = 2, /* the first transport of that type code */
    APPC_KIND_TYPE_2 = 4
};

enum { APPC_DETAIL_BAD_KIND = -17 };

/* The type of APPC_deallocate for a conversation that is already gone; it does nothing. */
enum { APPC_END_LOCAL = 0 };

/* Opens a conversation over transport 1, trying for 5 seconds. The caller holds the turn, and its
 * receives time out after 240 seconds. */
int32_t APPC_allocate(int32_t ignored, const char* partner, int32_t connect_value,
                      int32_t connect_argument, int32_t* conversation, int32_t* result,
                      int32_t* detail);

/* Accepts a conversation whose connect value is `listen_argument`, waiting without limit unless
 * `wait_seconds` is positive. Its receives time out after 480 seconds when the listen argument is
 * 2 to 9, and otherwise never. */
int32_t APPC_wait_attach(int32_t kind, int32_t listen_argument, int32_t wait_seconds,
                         int32_t* conversation, int32_t* result, int32_t* detail);

/* As the SES_ calls of the same names. */
int32_t APPC_send_data(int32_t conversation, const void* record, int32_t length, int last_in_turn,
                       int32_t* result, int32_t* detail);
int32_t APPC_send_error(int32_t conversation, int32_t* result, int32_t* detail);
int32_t APPC_receive_and_wait(int32_t conversation, void* buffer, int32_t* length, int32_t* what,
                              int32_t* result, int32_t* detail);
int32_t APPC_deallocate(int32_t conversation, int32_t type, int32_t* result, int32_t* detail);

/* The number of conversations in use. */
int32_t APPC_get_used_buffers(void);

/* Always 3. */
uint8_t APPC_get_version(void);

/* These do nothing. */
void APPC_init_module(void);
void APPC_close_module(void);
void APPC_set_trace(void);
void APPC_set_temp_version(void);

QV_END_C

#endif
