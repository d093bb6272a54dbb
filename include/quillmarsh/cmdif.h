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

/* ---- The commands that a server serves ----
 *
 * A server registers, for each command group, the definitions of its commands: each command's
 * class, which says how cmdif_execute_cmd carries it out on the local store, and the grammars of
 * its parameters and results. The arrays stay the caller's and must outlive their use.
 */

typedef int32_t cmdif_cmd_class;
enum {
    CMDIF_CLASS_STORE = 0,
    CMDIF_CLASS_NOT_SUPPORTED = 1,
    CMDIF_CLASS_REPLACE = 2,
    CMDIF_CLASS_DELETE = 3,
    CMDIF_CLASS_RETRIEVE = 4,
    CMDIF_CLASS_SELECT = 5,
    CMDIF_CLASS_UNDEFINED = 7 /* the group has no such command */
};

enum { CMDIF_GROUPS = 6 };

/* A grammar is a list of nodes that ends with one of the kind CMDIF_NODE_END. An object node takes
 * a run of consecutive objects of its class. A choice takes a STRUCTURE with its tag around one
 * item of its sub-grammar; a set a STRUCTURE with its tag around any number of them. */
enum { CMDIF_NODE_END = 0, CMDIF_NODE_OBJECT = 1, CMDIF_NODE_CHOICE = 2, CMDIF_NODE_SET = 3 };

typedef struct cmdif_grammar_node {
    int32_t kind; /* 4 is also a set */
    const struct cmdif_grammar_node* sub_grammar;
    int32_t structure_tag;
    const dc_ident* object_class;
    int32_t reserved;
    uint32_t min_count, max_count;
    int32_t application_value; /* handed to the application for each object of the node */
} cmdif_grammar_node;

/* A group's array ends with a definition whose code is 0. */
typedef struct cmdif_cmd_def {
    int32_t code;
    cmdif_cmd_class cmd_class;
    const cmdif_grammar_node* parameters;
    const cmdif_grammar_node* results;
} cmdif_cmd_def;

/* Registers the group's definitions, in place of any before; a group outside 0 to 5 is ignored. */
void cmdif_init_cmd_defs(int32_t group, const cmdif_cmd_def* definitions);

/* The class of the command; CMDIF_CLASS_UNDEFINED when the group has no definition of it. */
cmdif_cmd_class cmd_class_of(int32_t group, int32_t code);

/* ---- Carrying out a command on the local store ----
 *
 * The application hears of each object with its node's value: it answers 0 to go on, 1 to skip the
 * object, and anything else to refuse, which fails the command with *error as the system error.
 */
typedef int32_t (*cmdif_application_fn)(int32_t application_value, dc_obj_handle* object,
                                        qv_rc* error);

/* Call it when cmdif_wait_next_cmd has answered CMDIF_OK. It reads the parameters by the grammar,
 * carries out the command in the current store of <quillmarsh/dc_store.h> (without `apply`, it only
 * reads and checks them), and with `send_results` answers the client. With `journal`, it appends
 * the command and its parameters to the file, in the form in which a file conversation replays
 * them. With `per_object`, each object has a transaction of its own, else the command has one.
 *
 * CMDIF_OK, or CMDIF_SYSTEM_ERROR with the cause as the last system error: CMDIF_RC_GRAMMAR for
 * what the grammar does not allow, CMDIF_RC_OBJECT_EXISTS, CMDIF_RC_NO_OBJECT,
 * CMDIF_RC_TOO_MANY_HITS or CMDIF_RC_TIME_LIMIT; or the answer of a call that answered the client.
 * A failed command's transaction is cancelled, and the caller aborts the command. Failures are
 * reported in qv.log, unless the application calls cmdexe_do_not_log. */
cmdif_result cmdif_execute_cmd(dc_conv_handle conversation, int apply, int send_results,
                               int journal, const char* journal_name,
                               cmdif_application_fn application, int per_object);

void cmdexe_do_not_log(void);

/* ---- Blocks that are freed together, and lists of them ---- */

/* A block of zeros; NULL when memory is short. */
void* qv_malloc(uint32_t size);

/* A block that qv_malloc did not give, or NULL, is left alone. */
void qv_free_block(void* block);
void qv_free_all(void);

typedef struct cmdif_list_node {
    struct cmdif_list_node* previous;
    struct cmdif_list_node* next;
    void* data;
} cmdif_list_node;

/* A list of zeros is empty. */
typedef struct cmdif_list {
    cmdif_list_node* first;
    cmdif_list_node* last;
    cmdif_list_node* cursor;
    int32_t count;
} cmdif_list;

/* A new node with a data block of zeros, which becomes the cursor before it is appended: 1, or 0
 * with nothing allocated and no cursor. */
int list_alloc(cmdif_list* list, uint32_t size);
void list_append(cmdif_list* list);

/* The cursor moves to the first node, or to the next, which is returned: NULL at the end. */
void list_first(cmdif_list* list);
cmdif_list_node* list_next(cmdif_list* list);

/* Frees the cursor's node and data, and returns the new cursor: the next node, or the previous one
 * after the last. */
cmdif_list_node* list_delete(cmdif_list* list);
void list_free(cmdif_list* list);

QV_END_C

#endif
