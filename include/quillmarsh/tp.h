/* rytp: one connection interface over the transports that ry.ini lists.
 *
 * A call returns one of the results of <quillmarsh/transport.h>, or a plug-in's own, and sets
 * *detail to 0, to a code below, or to the loader's or the plug-in's own. A call that names a
 * transport loads "ry.ini" if nothing was loaded yet. The library is used by one thread.
 */
#ifndef QUILLMARSH_TP_H
#define QUILLMARSH_TP_H

#include <quillmarsh/transport.h>

QV_BEGIN_C

enum {
    TP_DETAIL_NO_MEMORY = -1,
    TP_DETAIL_BAD_NUMBER = -2, /* negative, unknown, or configured twice */
    TP_DETAIL_TOO_MANY_TRANSPORTS = -3,
    TP_DETAIL_NAME_TOO_LONG = -4,
    TP_DETAIL_BAD_LINE = -5, /* no "=", or the options are too long */
    TP_DETAIL_NO_FILE = -6,
    TP_DETAIL_NOT_REGISTERED = -7,
    TP_DETAIL_BAD_CONNECTION = -8,
    TP_DETAIL_TIMED_OUT = -9,
    TP_DETAIL_NETWORK_PATH = -13,
    TP_DETAIL_NAMED_PARTNER = -16 /* transport 0 connects to no partner by name */
};

enum { TP_MAX_TRANSPORTS = 128, TP_MAX_NAME_LENGTH = 5, TP_MAX_OPTIONS_LENGTH = 180 };

/* Loads the transports of the file's section [TRANSPORT], or NB as number 1 when it has none. No
 * path means "ry.ini". A line that fails is skipped, unless `failing_number` is given: then it
 * gets that line's number (-1 on success) and nothing stays loaded. */
int32_t TP_init(const char* path, int32_t* detail, int32_t* failing_number);

/* Closes all connections and unloads the transports; returns 0. The connections' indexes stay in
 * use until they are closed, and answer TP_CONNECTION_GONE. */
int32_t TP_term(void);
int32_t TP_term_if_init(void);

/* Calls `visit` for each registered transport, in the order of the file. */
typedef void (*tp_transport_fn)(int32_t number, const char* name, int32_t type_code,
                                uint32_t flags);
int32_t TP_enum_transports(tp_transport_fn visit, int32_t* detail);

/* This machine's address on a transport; empty when the transport tells none. */
int32_t TP_get_address(int32_t transport, char* text, int32_t size, int32_t* detail);

/* Tries once a second, for `retry_seconds`, while the partner cannot be reached. Receives time out
 * after `timeout_seconds`: 240 when it is negative, never when it is 0. */
int32_t TP_connect(int32_t transport, const char* partner, int32_t connect_value,
                   int32_t connect_argument, int32_t retry_seconds, int32_t timeout_seconds,
                   int32_t user_value, int32_t* unit_size_hint, int32_t* connection,
                   int32_t* detail);

/* Waits for a partner. Neither the wait nor the time-out has a limit unless it is positive. */
int32_t TP_listen(int32_t transport, int32_t listen_argument, int32_t wait_seconds,
                  int32_t timeout_seconds, int32_t user_value, int32_t* unit_size_hint,
                  int32_t* connection, int32_t* detail);

/* A failure ends the connection and frees its index, except for TP_BAD_ARGUMENT, for a receive's
 * TP_CONNECTION_GONE and on a duplicate. Without a time-out a receive may give 0 bytes. */
int32_t TP_receive(int32_t connection, void* buffer, int32_t size, int32_t* received,
                   int32_t* detail);
int32_t TP_send(int32_t connection, const void* data, int32_t length, int32_t* count,
                int32_t* detail);

/* Refuses a duplicate. */
int32_t TP_close(int32_t connection, int32_t* detail);

/* A second index for the same connection, which is never closed, only released. */
int32_t TP_dup_connection(int32_t connection, int32_t* duplicate, int32_t* detail);

/* Frees the index of a duplicate, or with `force` of any connection, and leaves it open. */
int32_t TP_release_connection(int32_t connection, int force, int32_t* detail);

int32_t TP_get_used_connections(void);

QV_END_C

#endif
