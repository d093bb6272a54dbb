/* The local store of qv_dc, which keeps data-container objects and finds them by their values.
 *
 * A store is an OBJST object store and an OBJIX database of index entries. One process opens it
 * first and closes it last; others attach to it meanwhile. A process works on its current store, in
 * transactions:
 *
 *     dcst_define(&descriptor, number, "C:/qv/database/", NULL, "C:/qv/database/", 1024, 0);
 *     dcst_open(&store, &descriptor);
 *     dc_use_store(&store);
 *     dc_enable_index_entries(&store);
 *     dc_start_writing(0);
 *     dc_store_obj(object, 1, &id, NULL, NULL);
 *     dc_commit();
 *
 * The dcst_ calls answer the engines' own codes, which they report in qv.log; the others a
 * dc_error.
 */
#ifndef QUILLMARSH_DC_STORE_H
#define QUILLMARSH_DC_STORE_H

#include <quillmarsh/dc.h>
#include <quillmarsh/dc_charset.h>
#include <quillmarsh/dc_set.h>
#include <quillmarsh/objst.h>

QV_BEGIN_C

/* ---- Stores as a whole ---- */

enum { DCST_TEXT_SIZE = 128, DCST_VERSION = 2, DCST_INDEX_COUNT = 1, DCST_MAX_NUMBER = 0xFFFFF };

typedef struct dcst_file {
    char directory[DCST_TEXT_SIZE];
    char name[DCST_TEXT_SIZE];
} dcst_file;

typedef struct dcst_index_descriptor {
    int32_t reserved[3];
    char segment_name[DCST_TEXT_SIZE];
    uint32_t identifier;
    dcst_file data, segment;
    int32_t area; /* bytes of memory offered when it is opened */
    int32_t ramkey_length, ramkey_maxcnt, data_segment_size;
    int32_t minlen_of_keys, maxlen_of_keys, minlen_of_data, maxlen_of_data;
    int32_t containersize;
} dcst_index_descriptor;

typedef struct dcst_descriptor {
    uint32_t version;
    int32_t reserved;
    char segment_name[DCST_TEXT_SIZE]; /* the store's name, and its attachment directory's */
    char directory[DCST_TEXT_SIZE];
    char mirror_directory[DCST_TEXT_SIZE]; /* empty for no mirror */
    char data_name[DCST_TEXT_SIZE];
    dcst_file object_index_data, object_index_segment;
    int32_t area;
    dcst_file bit_file;
    char reserved_text[DCST_TEXT_SIZE];
    int32_t reserved_word;
    uint32_t bit_file_size;
    dcst_file work_file;
    int32_t not_before; /* as in OBJST_open_first */
    int32_t index_count;
    dcst_index_descriptor index[DCST_INDEX_COUNT];
} dcst_descriptor;

typedef struct dcst_handle {
    char name[DCST_TEXT_SIZE + 1];
    char index_name[DCST_INDEX_COUNT][DCST_TEXT_SIZE + 1]; /* stays empty */
    int32_t opened;                                        /* as the first opener */
    objst_handle objects;
    objix_handle index[DCST_INDEX_COUNT];
} dcst_handle;

/* Names the store's files after its number, and divides `size_kb` between its two caches. The
 * directories end with a separator; the mirror's may be NULL. With an age other than 0, dcst_open
 * refuses a store that was last written more seconds ago (OBJST_ERR_TOO_OLD). Always 0. */
int32_t dcst_define(dcst_descriptor* descriptor, uint32_t number, const char* store_directory,
                    const char* mirror_directory, const char* index_directory, int32_t size_kb,
                    int32_t age);

/* Makes an empty store in place of any of that name, and leaves it closed. */
int32_t dcst_create(dcst_handle* store, const dcst_descriptor* descriptor);

/* The first opener's calls. After an open that failed with `opened` set, close the store. The check
 * (see OBJIX_first_opener_check) is due from time to time while others are attached. Closing runs
 * both closes whatever the first answers, and answers the first failure (the store's files may then
 * not hold the last changes), or 0. */
int32_t dcst_open(dcst_handle* store, const dcst_descriptor* descriptor);
int32_t dcst_first_opener_check(dcst_handle* store);
int32_t dcst_close_last(dcst_handle* store);

/* A later opener's, in any process. A failure leaves nothing attached; detaching always answers 0.
 */
int32_t dcst_attach(dcst_handle* store, const dcst_descriptor* descriptor);
int32_t dcst_detach(dcst_handle* store);

/* Writes changed cache contents to the disk: a little, or with `full` all, after which the store
 * can be opened again even if it is never closed. A busy store is skipped. 0; DC_ERR_TRANSACTION
 * while this process has a transaction open; or the engines' code of the first write that failed,
 * which leaves the change in the cache for a later save. */
int32_t dcst_clean_cache(dcst_handle* store, int full);

/* Deletes the files of a closed store; with `keep_store`, only those of its indexes. Always 0. */
int32_t dcst_delete_files(const dcst_descriptor* descriptor, int keep_store);

/* The order of the entry index, an objix_compare_fn: by entry, then by member. */
int dcst_compare_index_keys(const void* key1, uint32_t len1, const void* key2, uint32_t len2,
                            void* user);

/* Calls dc_init and makes a store that was opened or attached, or with NULL none, the current one.
 * It stays so until it is closed or detached, which cancels its transaction. DC_ERR_TRANSACTION
 * while one is open; DC_ERR_PARAMETER for a store that is not. */
dc_error dc_use_store(const dcst_handle* store);

/* With any pointer but NULL: from now on this process's commits keep the entry index in step. Until
 * then selects and the unique check do not see what it stores, and accepted conversations refuse to
 * send or receive (DC_ERR_TRANSACTION) while a transaction is open. */
dc_error dc_enable_index_entries(const void* enable);

/* ---- Transactions ----
 *
 * One process writes, or any number read. All reading, selects included, sees what was committed
 * before the transaction began. A transaction changes at most OBJST_MAX_OBJECTS objects. After a
 * call in it has failed, it is still open, and the caller cancels it.
 */

/* Either does nothing in a transaction that serves. A reading one never becomes a writing one. */
dc_error dc_start_reading(void);
dc_error dc_start_writing(int32_t reserved);

/* DC_ERR_TRANSACTION in a writing transaction. */
dc_error dc_end_reading(void);

/* Both do nothing without a transaction. DC_ERR_COMMIT_REFUSED, from the storage server, cancels.
 */
dc_error dc_commit(void);
dc_error dc_cancel(void);

/* ---- Objects ----
 *
 * Storing answers DC_ERR_NO_ITEM when a mandatory attribute is missing, DC_ERR_DUPLICATE_KEY when
 * another object of the class has a value of a unique index, DC_ERR_OVERFLOW when the index entries
 * are too many or too long, and DC_ERR_VERSION when the id's version word is neither 0 nor the
 * stored one. DC_ERR_NO_OBJECT is an id that the store lacks. Where an exchange function is given,
 * the object is first walked with it as by dc_walk_attrs_h.
 */

/* In a writing transaction. An object without an id is stored as new; one with an id is created
 * under it when *id is null, and else replaces the stored one. *id receives the stored id. Without
 * `keep`, success drops the object. */
dc_error dc_store_obj(dc_obj_handle object, int keep, dc_object_id* id, dc_exchange_fn exchange,
                      dc_walk_record* walk);

/* Names a change of an attachment. The file of *path is the store's from then on. */
enum {
    DC_ATTACH_END = 0,
    DC_ATTACH_ADD = 1,
    DC_ATTACH_REPLACE = 8, /* like the last */
    DC_ATTACH_REMOVE = 16  /* only of a stored object; ends the changes */
};
typedef int32_t (*dc_attachment_fn)(int32_t* number, const char** path, void* user);

/* Opens a writing transaction if none is. By its mode, the object is stored as new, stored under
 * its id in place of any there, or deleted. `provider` may be NULL. */
dc_error dc_store_obj_and_att(dc_obj_handle object, dc_attachment_fn provider, void* user);

/* In any transaction. The object is the caller's to drop; *object is 0 after a failure. */
dc_error dc_fetch(dc_obj_handle* object, dc_object_id id);

/* In a writing transaction. */
dc_error dc_delete(dc_object_id id);

/* Does what the object's mode says, in a transaction that allows it, and on success clears the
 * mode. A modify keeps the stored values of the attributes that the object neither has nor names in
 * its attribute list, and counts the version up. A fetch with such a list gives only those. */
dc_error dc_execute_cmd(dc_obj_handle object, dc_exchange_fn exchange, dc_walk_record* walk);

/* ---- Attachments of stored objects, in a transaction ---- */

/* These begin to write the object, which dc_store_obj finishes; until then no other is stored or
 * fetched. The file is the store's from then on. */
dc_error dc_put_attachment(const char* path, dc_obj_handle object, int32_t number);
dc_error dc_delete_attachment(dc_obj_handle object, int32_t number);

dc_error dc_open_attachment(os_handle* file, dc_obj_handle object, int32_t number);
dc_error dc_close_attachment(os_handle file, dc_obj_handle object, int32_t number);
dc_error dc_attachment_count(dc_obj_handle object, int32_t* count);

/* The object whose record begins the attachment; it is the caller's to drop. */
dc_error dc_fetch_attachment_obj(const dc_ident* object_class, dc_obj_handle* made,
                                 dc_obj_handle object, int32_t number);

dc_error dc_send_obj_attachments(dc_conv_handle conversation, dc_obj_handle object);

/* ---- Selects ----
 *
 * A query is an object in DC_MODE_SELECT. A term is a value of an indexed attribute followed by an
 * operator, which is a value of attribute 1; a bracket is terms between two more such values. They
 * are combined from left to right, each as the operator or closing bracket before it says. Values
 * are compared as they are stored, byte by byte. A query without terms finds every object.
 *
 * Where the class has a composite index, "first attribute equal AND" followed by a term on the
 * second attribute is a single term.
 */

enum { DC_SELECT_AND = 0, DC_SELECT_OR = 1, DC_SELECT_AND_NOT = 2 };
enum {
    DC_SELECT_LESS = 0,
    DC_SELECT_LESS_OR_EQUAL = 1,
    DC_SELECT_EQUAL = 2,
    DC_SELECT_GREATER_OR_EQUAL = 3,
    DC_SELECT_GREATER = 4,
    DC_SELECT_BEGINS_WITH = 5,
    DC_SELECT_OPEN = 0x10,
    DC_SELECT_CLOSE = 0x20
};

/* The uint32_t to put as attribute DC_SELECT_ATTRIBUTE. */
#define DC_SELECT_OPERATOR(comparison, next) ((uint32_t)((next) << 8 | (comparison)))
enum { DC_SELECT_ATTRIBUTE = 1, DC_SELECT_MAX_CLASSES = 32 };

/* Details of DC_ERR_OBJECT_INDEX; dc_select_prepare answers them as they are. */
enum {
    DC_SELECT_ERR_BRACKET = -1,
    DC_SELECT_ERR_NO_TERM = -340,
    DC_SELECT_ERR_KEY_TOO_LONG = -342,
    DC_SELECT_ERR_ENDS_IN_TERM = -343,
    DC_SELECT_ERR_NO_OPERATOR = -344
};

/* For the selects of dc_execute_cmd, until it is set again: the classes (NULL for all), a
 * restricting set or 0, and the variable for the result, as in dc_select. */
dc_error dc_set_select_context(const dc_ident* const* classes, dc_set_handle restricting,
                               dc_set_handle* result);

/* Rewrites a query into the form of the index; once only. DC_ERR_PARAMETER when no index can answer
 * a term. */
dc_error dc_select_prepare(dc_obj_handle query);

/* Runs a prepared query over the object codes of a list that ends with 0, or with NULL over all. A
 * set that *result holds keeps only what is found. Otherwise *result becomes a new bitmap set, the
 * caller's, of what is found and, unless that is 0, in `restricting`. Its ids are expanded and have
 * the version word 0. */
dc_error dc_select(objix_handle index, objst_handle objects, const int32_t* codes,
                   dc_obj_handle query, dc_set_handle restricting, dc_set_handle* result);

/* The order of the entries with which two index keys begin: -1, 0 or 1. */
int dc_select_entry_compare(const void* key1, const void* key2);

/* ---- The storage-server hook ----
 *
 * The master of a served object lies on a storage server. Such an object is stored here and also
 * handed to the member; its attachments are only there; and it is fetched from there when it is
 * missing here.
 */

enum { DC_SS_NOT_SERVED = 0, DC_SS_SERVED = 1, DC_SS_SPECIAL = 2 };
typedef int32_t (*dc_ss_predicate_fn)(dc_obj_handle object, dc_object_id* first_id,
                                      dc_object_id* second_id);

enum { DC_SS_CHANGED = 0, DC_SS_NEW = 1, DC_SS_DELETED = 16 };

/* What the store asks of the member. Each answers 0 on success, the last three else a dc_error. */
typedef struct dc_ss_member {
    /* Changes, to be kept until the commit or cancel. Those of an object's attachments come before
     * the object's own. `record` is its first store record, with compressed ids, and NULL for a
     * deletion; the ids are the predicate's and the object's. The file becomes the member's. */
    int32_t (*pending_object)(int32_t kind, dc_obj_handle object, const void* record,
                              int32_t length, dc_object_id first_id, dc_object_id id,
                              dc_object_id second_id, int special);
    int32_t (*pending_attachment)(dc_obj_handle object, const char* path, int32_t number);
    int32_t (*pending_removal)(dc_obj_handle object, int32_t number);

    /* The first comes before the store's own commit, while the hook is armed. */
    int32_t (*commit)(void);
    void (*cancel)(void);

    /* A new object, which becomes the store's; `attachment_count` may be NULL. */
    dc_error (*fetch_object)(dc_obj_handle* object, dc_object_id id, int32_t* attachment_count);

    /* An open file that holds the attachment, or only its header; the other call disposes of it. */
    dc_error (*fetch_attachment)(os_handle* file, int32_t number, int header, dc_object_id id);
    dc_error (*clean_attachment)(os_handle file);
} dc_ss_member;

/* The table has every function, and stays the caller's. */
void dc_ss_hook_set_member(const dc_ss_member* member);

/* Arms the hook, or with NULL disarms it. The predicate and the name, which is that of the store
 * that it serves, are kept only when a name is given. */
void dc_ss_hook_arm(dc_ss_predicate_fn predicate, const char* database_name);

/* The predicate's answer for an object of the current store; DC_SS_NOT_SERVED without the hook. It
 * is remembered until another object is asked about, or this one dropped or forgotten. */
int32_t dc_ss_hook_applies(dc_obj_handle object);
void dc_ss_hook_forget(dc_obj_handle object);

QV_END_C

#endif
