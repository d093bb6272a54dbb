/* A member server's side of the storage server: the requests it makes, the index of its storage
 * servers and the copies it keeps of their objects. Part of qv_dc.
 *
 * A member talks to a storage server over data-container conversations. It keeps one standing
 * conversation with the storage server it works with (SS_start_conversation to
 * SS_stop_conversation) and opens a second one for a single request where a call says so. One
 * request is in progress at a time in a process.
 *
 * Every SS_ call answers SS_OK or one of the statuses below, and leaves it as the conversation
 * detail of the data-container error record (dc_error_detail_of(DC_CLASS_CONVERSATION)).
 */
#ifndef QUILLMARSH_DC_SS_H
#define QUILLMARSH_DC_SS_H

#include <quillmarsh/dc.h>
#include <quillmarsh/dc_set.h>
#include <quillmarsh/dc_store.h>

QV_BEGIN_C

enum {
    SS_OK = 0,
    SS_ABORTED = 1,       /* an unexpected status or record ended the exchange */
    SS_NO_CONNECTION = 6, /* no connection record is known for the storage server */
    SS_DC_FAILED = 5,     /* a data-container call failed, or the storage server refused */
    SS_NOT_OPEN = 11,     /* the conversation is not open, or the partner ended it */
    SS_NOT_HELD = 16,     /* the storage server does not hold the object */
    SS_NO_PARENT = 16     /* ssm_connect_to_parent: no parent storage server is known */
};

/* A storage server's connection record: the partner name, a NUL-terminated text, and what the
 * storage server program keeps behind it. */
enum { SS_CONNECTION_SIZE = 236 };

/* ---- Requests ---- */

/* Opens the standing conversation with a storage server and names the member to it. *answer is
 * the storage server's answer. SS_NO_CONNECTION when no connection record is known. */
int32_t SS_start_conversation(dc_object_id storage_server, dc_object_id member, int32_t* answer);

/* Ends the standing conversation, if it is open, and forgets the storage server. Always 0. */
int32_t SS_stop_conversation(void);

int32_t SS_set_member_status(dc_object_id id, int32_t status);

/* Sends an object: mode 0 and 1 queue it on the storage server, 2 updates it at once. The object
 * stays the caller's. */
enum { SS_SEND_QUEUED = 0, SS_SEND_QUEUED_2 = 1, SS_SEND_UPDATE = 2 };
int32_t SS_update_object(dc_obj_handle object, dc_object_id id, int32_t mode);

/* The attachments sent with an object. The provider answers SS_ATT_END, SS_ATT_ABORT, or a kind
 * with SS_ATT_CLOSE_FILE added when the caller is to close *file after sending it. Kinds 1 and 2
 * send the attachment from *file; kind 3 names the attachment *number without data. */
enum {
    SS_ATT_FILE = 1,
    SS_ATT_FILE_2 = 2,
    SS_ATT_NUMBER = 3,
    SS_ATT_KIND_MASK = 0xF,
    SS_ATT_ABORT = 16,
    SS_ATT_END = 32,
    SS_ATT_CLOSE_FILE = 0x100
};
typedef int32_t (*ss_attachment_provider_fn)(int32_t* number, os_handle* file, void* user);
int32_t SS_send_object_and_atts(dc_obj_handle object, dc_object_id id,
                                ss_attachment_provider_fn provider, void* user);

/* A new object, the caller's to drop; and, if `attachment_count` is not NULL, how many attachments
 * the storage server holds for it. */
int32_t SS_fetch_object(dc_object_id id, dc_obj_handle* object, int32_t* attachment_count);

/* The same with its attachments, or with `headers_only` their header records alone. For each, the
 * supplier gives an open file to receive it into; an answer with any of SS_ATT_SUPPLIER_ABORT's
 * bits aborts, and with SS_ATT_CLOSE_FILE the file is closed once it is written. */
enum { SS_ATT_SUPPLIER_ABORT = 0x1F };
typedef int32_t (*ss_attachment_supplier_fn)(int32_t number, os_handle* file, void* user);
int32_t SS_fetch_object_and_atts(dc_object_id id, dc_obj_handle* object, int32_t selector,
                                 int headers_only, ss_attachment_supplier_fn supplier, void* user);

/* Sends the set, whose members carry 16-bit values, and receives the storage server's answer into
 * it. The types SS_QUERY_OBJECTS to SS_QUERY_SERVERS go over a conversation of their own. */
enum {
    SS_QUERY_MANAGE_OBJECTS = 15,
    SS_QUERY_OBJECTS = 32,
    SS_QUERY_OBJECTS_AGAIN = 64,
    SS_QUERY_SERVERS = 128,
    SS_QUERY_REFRESH = 0x7fff
};
int32_t SS_query_set(int32_t object_type, dc_set_handle set, dc_object_id id);

/* Two ids, and a set if it is not 0, on the standing conversation; the second form sends one id on
 * a conversation of its own, which stays open for the calls that follow. */
int32_t SS_pair_request(dc_set_handle set, dc_object_id first, dc_object_id second);
int32_t SS_pair_request_direct(dc_set_handle set, dc_object_id id);

/* The id of the object's parent storage server, or the null id. */
dc_object_id SS_parent_query(dc_object_id id);

/* *needed is 1 when the storage server wants the member to refresh all its copies. */
int32_t SS_initial_refresh_question(dc_object_id member, int* needed);

/* Updates an object under the storage server of the standing conversation, and makes that storage
 * server the parent of `first`. Kind 1 is a new object. */
int32_t SS_update_under_server(dc_obj_handle object, dc_object_id first, dc_object_id second,
                               int32_t kind);

int32_t SS_fetch_two_ids(dc_object_id id, dc_object_id* first, dc_object_id* second);

/* Sends the deletion of the object, which gets the mode DC_MODE_DELETE. */
int32_t SS_delete_update(dc_obj_handle object, dc_object_id id);

int32_t SS_manage_object(dc_object_id id, int32_t mode);
int32_t SS_delete_object(dc_object_id id);
int32_t SS_set_request(dc_object_id id, dc_set_handle set);

/* Inserts each of `count` entries of 17 bytes, 16 id bytes and a value, into the set with its
 * value. */
int32_t SS_ids_into_set(const void* entries, int32_t count, dc_set_handle set);

/* Accepts a member's conversation: dc_conv_accept's establisher for a storage server program. */
int32_t SS_acceptor(int32_t* binding);

/* ---- The member ---- */

/* Which objects the storage server serves, as the store asks (see <quillmarsh/dc_store.h>). */
typedef dc_object_id (*ss_parent_fn)(dc_obj_handle object);
typedef int32_t (*ss_connection_fn)(dc_object_id storage_server, char* record);

/* What to do with an object that the storage server reports: SS_DECIDE_DELETE the local copy,
 * SS_DECIDE_KEEP it without storing the fetched one, SS_DECIDE_STORE the fetched one; any other
 * answer skips the object. The mode says why the storage server reports it: 0 it is gone there, 1
 * it is new, 2 it changed. */
enum { SS_DECIDE_DELETE = 0, SS_DECIDE_KEEP = 1, SS_DECIDE_STORE = 2 };
typedef int32_t (*ss_decision_fn)(dc_obj_handle object, int32_t mode);

/* Makes this process a member and arms the store's hook for the store named. The functions stay
 * registered until the process ends. */
void dc_ss_member_register(const char* database_name, dc_ss_predicate_fn predicate,
                           ss_parent_fn parent, ss_connection_fn connection,
                           ss_decision_fn decision);

/* Starts the member with its id and the id of its parent storage server. With `create`, makes the
 * connection index in the directory (which ends with its separator) and stores the parent's
 * connection record, SS_CONNECTION_SIZE bytes; without, attaches to the index that another process
 * of this server made, where a null parent is the one it records for the member. An OBJIX status.
 */
objix_error dc_ss_member_start(dc_object_id member, dc_object_id parent, int create,
                               const char* parent_record, const char* directory);

/* Closes the index; with `last`, saves it as its last user. */
objix_error dc_ss_member_end(int last);

/* Bit 0x40 writes an INFO entry for each synchronisation step. */
void dc_ss_member_trace(int32_t options);

/* 1 stored as new, 0 replaced, 2 the index could not be locked. */
int32_t dc_ss_define_storage_server(dc_object_id storage_server, const char* record);

/* Records the object's parent storage server; the null id removes the record. 0, 1 when the index
 * failed, 2 when it could not be locked. */
int32_t ssmember_define_parent(dc_object_id object, dc_object_id parent);

/* 1 found, 0 not found or an index failure, 2 the index could not be locked. */
int32_t ssi_conn_data_of_ss(dc_object_id storage_server, char* record);

/* From the index or, failing that, from the registered function, whose answer is then recorded. 0,
 * or 1 when neither knows it. The record found is the one that a request on a conversation of its
 * own is sent to. */
int32_t dc_ss_connection_of(dc_object_id storage_server, char* record);

/* From the index or, failing that, from the storage server, whose answer is then recorded. The null
 * id when neither knows it. */
dc_object_id SS_storage_server_id_of_parent(dc_object_id object);

/* Points the standing conversation at the object's parent storage server: 0, SS_NO_PARENT, or 1. */
int32_t ssm_connect_to_parent(dc_object_id object);
void disconnect_to_parent(void);

/* Asks the member's storage server whether a refresh is due and, if so, synchronises. */
int32_t dc_ss_member_initial_refresh(void);

/* Brings the local copies in step with every storage server of the member: 0, -1 without a
 * decision function, or the status that stopped it. */
int32_t ssm_synchronize_with_sservers(dc_object_id member);
int32_t ssm_manage_objects(dc_object_id member, dc_object_id parent, int32_t type);

/* Each in a writing transaction of its own: 0, or SS_DC_FAILED after cancelling it. */
int32_t ssm_store_obj_local(dc_obj_handle object);
int32_t ssm_delete_obj_local(dc_object_id id);

/* ---- The storage server's queue store ----
 *
 * The forum storage server keeps its queues in an OBJIX database in the suite's database directory:
 * the main pair ssdat and ssseg, and a backup pair ssdat.bak and ssseg.bak. A directory text ends
 * with its separator. Every status is an OBJIX status or a file status. */

/* Makes an empty queue store and its backup, in place of any that is there. */
objix_error ss_queue_create(const char* directory);

/* Makes one empty pair: the main one, or with `backup` the backup pair. */
objix_error ss_queue_files_create(const char* directory, int backup);

/* Opens a pair as its first opener and checks it. *handle must be NULL, and stays so on failure;
 * OBJIX_close_last closes it. */
objix_error ss_queue_open(objix_handle* handle, const char* directory, int backup);

/* Saves the open pair and copies it to the backup pair, or with `to_main` to the main pair. */
objix_error ss_queue_copy(objix_handle handle, const char* directory, int to_main);

QV_END_C

#endif
