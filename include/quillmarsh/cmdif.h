/* qv_cmdif: commands from a client to a server, and their results, over a conversation.
 *
 * The client starts a command, puts its parameters, commits it and waits for the result; the server
 * waits for it, gets parameters until CMDIF_END, starts the result, puts its objects and commits
 * it. Either side may abort at any point, and the conversation then carries the next command. An
 * object that is put stays the caller's; one that is got is the caller's to drop. A process has one
 * command under way as a client, and one as a server.
 */
#ifndef QUILLMARSH_CMDIF_H
#define QUILLMARSH_CMDIF_H

#include <quillmarsh/dc.h>

QV_BEGIN_C

typedef int32_t cmdif_result;
enum {
    CMDIF_OK = 0,
    CMDIF_ATTACHMENT_NEXT = 1,
    CMDIF_OBJECT_NEXT = 2,
    CMDIF_END = 3,             /* of the command or the result */
    CMDIF_PARTNER_ERROR = 4,   /* it aborted while it was receiving */
    CMDIF_PARTNER_ABORTED = 5, /* it aborted while it was sending */
    CMDIF_SYSTEM_ERROR = 6,
    CMDIF_CONVERSATION_ENDED = 7
};

/* The system errors of this interface. */
enum {
    CMDIF_RC_NO_OBJECT = 101,
    CMDIF_RC_TOO_MANY_HITS = 103,
    CMDIF_RC_TIME_LIMIT = 104,
    CMDIF_RC_OBJECT_EXISTS = 106,
    CMDIF_RC_GRAMMAR = 0x025a000c /* an object that the command's grammar does not allow */
};

enum { CMDIF_LOG_STAMP_SIZE = 81 };

/* ---- Both sides ---- */

/* Bracket a nested group of parameters or results. */
cmdif_result cmdif_start_structure(dc_conv_handle conversation, int32_t tag);
cmdif_result cmdif_end_structure(dc_conv_handle conversation);

/* The cause of the last CMDIF_SYSTEM_ERROR. */
qv_rc cmdif_last_system_error(void);

/* The partner's status or the system error that goes with a result; 0 for the other results. In
 * this library the partner is the client. */
qv_rc cmdif_qv_rc_from_cmd_error(dc_conv_handle conversation, cmdif_result result);

/* ---- The client ---- */

cmdif_result cmdif_start_cmd(dc_conv_handle conversation, int32_t group, int32_t code);
cmdif_result cmdif_put_cmd_parameter(dc_conv_handle conversation, dc_obj_handle object);

/* An attachment with its header object, of class 1. Without a provider only the header is sent. */
cmdif_result cmdif_put_parameter_attachment(dc_conv_handle conversation, int32_t number,
                                            dc_obj_handle header, dc_provider_fn provider);
cmdif_result cmdif_put_par_att_by_hand(dc_conv_handle conversation, int32_t number,
                                       dc_obj_handle header, os_handle file);

cmdif_result cmdif_commit_cmd(dc_conv_handle conversation);

/* Starts and commits a command without parameters. */
cmdif_result cmdif_send_pure_cmd(dc_conv_handle conversation, int32_t group, int32_t code);

/* CMDIF_OK when results follow, CMDIF_END when there are none. The answer to another command is the
 * system error QV_RC_INTERNAL. */
cmdif_result cmdif_wait_cmd_result(dc_conv_handle conversation);

/* The next object and its class, CMDIF_ATTACHMENT_NEXT or CMDIF_END. One of a class that the
 * catalogue lacks is skipped, and comes as the handle 0 with the class code 0. */
cmdif_result cmdif_get_result_parameter(dc_conv_handle conversation, dc_obj_handle* object,
                                        const dc_ident** object_class);

/* The next attachment's header, CMDIF_OBJECT_NEXT or CMDIF_END; then its data. `number` is not
 * compared with the attachment's. */
cmdif_result cmdif_get_result_atmt_header(dc_conv_handle conversation, int32_t number,
                                          dc_obj_handle* header);
cmdif_result cmdif_get_result_atmt_body(dc_conv_handle conversation, int32_t number,
                                        dc_consumer_fn consumer);

/* No result follows. */
cmdif_result cmdif_client_abort_cmd(dc_conv_handle conversation, qv_rc status);

/* The status, with QV_RC_FROM_PARTNER, and the text of the server's last abort. */
cmdif_result cmdif_get_server_error(dc_conv_handle conversation, qv_rc* status);
const char* cmdif_last_log_stamp(dc_conv_handle conversation);

/* ---- The server ---- */

/* CMDIF_OK when parameters follow, CMDIF_END when there are none; *command is then the caller's to
 * drop, and otherwise 0. CMDIF_CONVERSATION_ENDED when the input file ends, or the client gives the
 * turn without a command; a client that leaves is a system error. */
cmdif_result cmdif_wait_next_cmd(dc_conv_handle conversation, dc_obj_handle* command,
                                 int32_t* group, int32_t* code);

/* As the client's calls for results. Without a consumer the data go to the file. */
cmdif_result cmdif_get_next_cmd_parameter(dc_conv_handle conversation, dc_obj_handle* object,
                                          const dc_ident** object_class);
cmdif_result cmdif_get_cmd_attachment_header(dc_conv_handle conversation, int32_t number,
                                             dc_obj_handle* header);
cmdif_result cmdif_get_cmd_attachment_body(dc_conv_handle conversation, int32_t number,
                                           dc_consumer_fn consumer, os_handle file);

cmdif_result cmdif_start_result(dc_conv_handle conversation);
cmdif_result cmdif_put_result_parameter(dc_conv_handle conversation, dc_obj_handle object);

/* Without a provider the data come from the file. */
cmdif_result cmdif_put_result_attachment(dc_conv_handle conversation, int32_t number,
                                         dc_obj_handle header, dc_provider_fn provider,
                                         os_handle file);

/* Keeps the client from timing out during long work; it sends at most once in 30 seconds. */
cmdif_result cmdif_put_alive_message(dc_conv_handle conversation);

cmdif_result cmdif_commit_result(dc_conv_handle conversation);

/* Starts and commits a result without objects. */
cmdif_result cmdif_send_ack_result(dc_conv_handle conversation);

/* The text may be NULL, and is cut to 80 characters. */
cmdif_result cmdif_server_abort_cmd(dc_conv_handle conversation, qv_rc status, const char* text);

/* The status of the client's last abort, with QV_RC_FROM_PARTNER. */
cmdif_result cmdif_get_client_error(dc_conv_handle conversation, qv_rc* status);

QV_END_C

#endif
