/* The interface between the transport layer and its plug-ins.
 *
 * The transport that ry.ini calls NAME lives in the library RYT<NAME>, which exports
 * <NAME>_REGISTER and may export <NAME>_GET_ADDRESS. Every operation gets the handle that the
 * registration gave. Each connection has a zero-filled context of the registered size, which the
 * layer owns and may copy byte for byte.
 */
#ifndef QUILLMARSH_TRANSPORT_H
#define QUILLMARSH_TRANSPORT_H

#include <quillmarsh/api.h>

QV_BEGIN_C

/* The results of the layer and of its plug-ins, which may have more of their own. */
enum {
    TP_OK = 0,
    TP_SETUP_FAILED = 1,
    TP_NO_MEMORY = 2,
    TP_UNREACHABLE = 3, /* a connect may be repeated */
    TP_FAILED = 4,
    TP_TIMED_OUT = 5,
    TP_CONNECTION_GONE = 6,
    TP_NO_CALLER = 7,    /* the wait of a listen ran out */
    TP_PARTNER_BUSY = 8, /* a connect may be repeated */
    TP_BAD_ARGUMENT = 9, /* from a plug-in: the connection is still valid */
    TP_NOT_REGISTERED = 10
};

/* A transport's flags. */
enum {
    /* Partner names may begin with two slashes or backslashes. */
    TP_FLAG_NETWORK_PATHS = 0x1,
    /* Receive comes back empty only to let the layer look at the time: on a connection without a
     * time-out it is called again until something arrives. */
    TP_FLAG_WAITS_FOR_DATA = 0x2,
    /* The top byte: how many consecutive transport numbers a session may try. */
    TP_FLAG_NUMBERS_SHIFT = 24
};

/* Waits for a partner, without limit when `wait_ms` is 0. */
typedef int32_t (*tp_listen_fn)(int32_t handle, void* context, int32_t listen_argument,
                                int32_t wait_ms, int32_t user_value, int32_t* unit_size_hint,
                                int32_t* detail);

/* `partner` may be NULL. */
typedef int32_t (*tp_connect_fn)(int32_t handle, void* context, const char* partner,
                                 int32_t connect_value, int32_t connect_argument,
                                 int32_t user_value, int32_t* unit_size_hint, int32_t* detail);

/* Gives the next message, or as much of it as fits; the rest is left for the next call. It should
 * block for a while before it answers 0 with *received 0. After TP_CONNECTION_GONE or
 * TP_BAD_ARGUMENT close will be called; after any other failure it will not. */
typedef int32_t (*tp_receive_fn)(int32_t handle, void* context, void* buffer, int32_t size,
                                 int32_t* received, int32_t user_value, int32_t* detail);

/* Sends one message. After any failure but TP_BAD_ARGUMENT close will not be called. */
typedef int32_t (*tp_send_fn)(int32_t handle, void* context, const void* data, int32_t length,
                              int32_t* count, int32_t user_value, int32_t* detail);

typedef int32_t (*tp_close_fn)(int32_t handle, void* context, int32_t* detail);

/* Called once for each registration, before the library is unloaded. */
typedef void (*tp_terminate_fn)(int32_t handle);

/* Called once for each line of ry.ini that names the transport, with that line's number plus one
 * and its options or NULL. */
typedef int32_t (*tp_register_fn)(int32_t number_plus_one, int32_t* handle, const char* options,
                                  tp_listen_fn* listen, tp_connect_fn* connect,
                                  tp_receive_fn* receive, tp_send_fn* send, tp_close_fn* close,
                                  tp_terminate_fn* terminate, int32_t* context_size,
                                  int32_t* type_code, uint32_t* flags, int32_t* detail);

/* Writes this machine's address on the transport as a text. */
typedef int32_t (*tp_get_address_fn)(int32_t handle, char* text, int32_t size, int32_t* detail);

QV_END_C

#endif
