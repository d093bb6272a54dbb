/* OBJST, the object store of qv_dc.
 *
 * An object is an id, a series of data segments and up to 128 attachment files. Every version of an
 * object is appended to the store file as a record, and an OBJIX index leads from the id to the
 * current one. A mirror file, if there is one, gets every write too. A store that was written to
 * and then neither saved nor closed cannot be opened again (OBJST_ERR_RECOVERY_NEEDED).
 *
 * A call answers 0, an OBJST_ERR_ or OBJIX_ERR_ code or the platform's (positive) error number, and
 * a failure leaves a line in the "Err" row of the trace history. Any call on a handle may answer
 * OBJST_ERR_HANDLE, or OBJST_ERR_CORRUPT once a commit has failed half-way in any process. A file's
 * path is its directory text followed directly by its name. The library is used by one thread of a
 * process.
 */
#ifndef QUILLMARSH_OBJST_H
#define QUILLMARSH_OBJST_H

#include <quillmarsh/dc_id.h>
#include <quillmarsh/objix.h>
#include <quillmarsh/os.h>

QV_BEGIN_C

typedef int32_t objst_error;
enum {
    OBJST_OK = 0,
    OBJST_ERR_CORRUPT = -100,
    OBJST_ERR_FILE_IDENT = -101,
    OBJST_ERR_ID_EXISTS = -102,
    OBJST_ERR_VERSION = -104,
    OBJST_ERR_FETCH_DURING_MODIFY = -105,
    OBJST_ERR_MODIFY_ACTIVE = -106,
    OBJST_ERR_MODIFY_NOT_ACTIVE = -107,
    OBJST_ERR_ATTACHMENT_NUMBER = -109,
    OBJST_ERR_ATTACHMENT_EXISTS = -110,
    OBJST_ERR_NO_ATTACHMENT = -111,
    OBJST_ERR_NO_MEMORY = -114,
    OBJST_ERR_HANDLE_NOT_NULL = -115,
    OBJST_ERR_HANDLE = -116,
    OBJST_ERR_SEGMENT_TOO_LONG = -117,
    OBJST_ERR_NO_DATA = -118,
    OBJST_ERR_TRANSACTION_ACTIVE = -119,
    OBJST_ERR_NO_TRANSACTION = -120,
    OBJST_ERR_FETCH_TRANSACTION = -121,
    OBJST_ERR_ONLY_DURING_FETCH = -122,
    OBJST_ERR_ONLY_DURING_MODIFY = -123,
    OBJST_ERR_TOO_MANY_ATTACHMENT_CHANGES = -124,
    OBJST_ERR_ATTACHMENT_CHANGED = -125,
    OBJST_ERR_TOO_MANY_OBJECTS = -126,
    OBJST_ERR_INTERNAL = -127,
    OBJST_ERR_DELETION_FORM = -128,
    OBJST_ERR_SEGMENT_INDEX = -129,
    OBJST_ERR_DELETION_OF_NEW = -130,
    OBJST_ERR_EMPTY_SEGMENT = -131,
    OBJST_ERR_ONLY_CANCEL = -132,
    OBJST_ERR_AFTER_LAST = -133,
    OBJST_ERR_NO_LAST = -134,
    OBJST_ERR_NAME_TOO_LONG = -135,
    OBJST_ERR_ID_LENGTH = -136,
    OBJST_ERR_RECOVERY_NEEDED = -137,
    OBJST_ERR_SUBDIRECTORIES = -138,
    OBJST_ERR_CANCELLED = -139,
    OBJST_ERR_OBJECT_TABLE = -140,
    OBJST_ERR_MIRROR_POSITION = -142, /* never answered: both files are written by offset */
    OBJST_ERR_ALREADY_DELETED = -143,
    OBJST_ERR_CONSUMER_REFUSED = -144,
    OBJST_ERR_ID_RESERVED = -145,
    OBJST_ERR_CREATE_ATTACHMENT_TABLE = -146,
    OBJST_ERR_NO_ATTACHMENT_TABLE = -147,
    OBJST_ERR_TOO_OLD = -148,
    OBJST_ERR_ID_AHEAD_OF_CLOCK = -149,
    OBJST_ERR_CLOCK = -150
};

/* An open store; NULL is none. */
typedef struct objst_store* objst_handle;

enum {
    OBJST_MAX_PATH_LENGTH = 127,
    OBJST_PATH_SIZE = OBJST_MAX_PATH_LENGTH + 1,
    OBJST_MAX_SEGMENT_LENGTH = 4094,
    OBJST_BUFFER_SIZE = 4096,          /* the least that a buffer for reading must hold */
    OBJST_MAX_OBJECTS = 1820,          /* in one transaction */
    OBJST_MAX_ATTACHMENT_CHANGES = 130 /* likewise */
};

/* Only the length and that many bytes of the data are ever touched. */
typedef struct objst_segment {
    uint8_t length[2]; /* big-endian */
    uint8_t data[OBJST_MAX_SEGMENT_LENGTH];
} objst_segment;

/* Gets an object's segments in order, each in the caller's buffer and with a good checksum. 0 stops
 * the reading, which is no failure. */
typedef int (*objst_record_fn)(dc_object_id id, objst_segment* segment, int32_t index, int last);

/* Gets, for each object of a commit in turn, the segments of its version before the transaction, if
 * it had one, and then those of its new version: one empty segment for a deletion. 0 refuses. */
typedef int (*objst_consumer_fn)(int old, dc_object_id id, objst_segment* segment, int32_t index,
                                 int last);

/* 1 asks for the next id. It must not call OBJST on the same handle. */
typedef int (*objst_scan_fn)(dc_object_id id, void* user);

/* ---- Creating, opening and closing. Every open needs *handle NULL, and leaves it so on
 * failure. ---- */

/* Makes an empty store and its index in place of any files of those names. */
objst_error OBJST_create(const char* path, const char* filename, const char* path_data,
                         const char* filename_data, const char* path_seg, const char* filename_seg,
                         int32_t nb_of_att_subdirs);

/* The first opener opens before all others and closes after them. With a mirror path and name,
 * neither NULL nor empty, that file becomes and stays a copy of the store file. Attachments lie
 * below `path` in the directory `segment_name`. *memory_size is the offer for the index, as in
 * OBJIX_open_first. A store file last written before `not_before` (seconds since 1970; 0: any time)
 * is refused with OBJST_ERR_TOO_OLD. */
objst_error OBJST_open_first(const char* path, const char* filename, const char* mirror_path,
                             const char* mirror_filename, const char* path_data,
                             const char* filename_data, const char* path_seg,
                             const char* filename_seg, objst_handle* handle,
                             const char* segment_name, int32_t* memory_size, int64_t not_before);

/* Opens a store that a first opener holds. */
objst_error OBJST_open(objst_handle* handle, const char* segment_name);

/* The first opener's close, which saves. The handle stays open when it is in a transaction, when
 * the lock cannot be had and when the store file's header cannot be written. A broken store is
 * closed unsaved, with the answer OBJST_ERR_CORRUPT. */
objst_error OBJST_close_last(objst_handle handle);

/* A later opener's close. It cancels what is under way, and the handle is gone in any case. */
objst_error OBJST_close(objst_handle handle);

/* Inside an exclusive transaction: make the store one that can be opened again with all that was
 * committed. The second does so step by step, like OBJIX_clean_cache. */
objst_error OBJST_save(objst_handle handle);
objst_error OBJST_clean_cache(objst_handle handle, int32_t most_seconds, int32_t most_looked,
                              int32_t most_written, int32_t* looked, int32_t* written,
                              int32_t* status);

/* OBJIX_first_opener_check of the index; not inside a transaction. */
objst_error OBJST_first_opener_check(objst_handle handle);

/* Write the directory and the name, the first with a "/" after them when `slash` is 1, the second
 * with ".cpr" in place of any extension. `path` has room for both texts and 5 more bytes. */
void OBJST_path_join(char* path, const char* directory, const char* name, int slash);
void OBJST_cpr_name(char* path, const char* directory, const char* name);

/* ---- Transactions. One exclusive transaction, or any number of fetch transactions, runs at a
 * time. All reading sees what was committed before the transaction began. ---- */

/* OS_ERR_TIMEOUT after about 100 seconds, or those given. */
objst_error OBJST_begin_transaction_exclu(objst_handle handle);
objst_error OBJST_begin_tran_exclu_timeout(objst_handle handle, int32_t seconds);
objst_error OBJST_begin_transaction_fetch(objst_handle handle);

/* End the transaction and release its lock, whatever they answer but OBJST_ERR_MODIFY_ACTIVE. When
 * a commit answers 0, its records and attachments are on the disk. `consumer` may be NULL.
 *
 * A commit becomes a cancel when an attachment is in use or cannot be put in place
 * (OBJST_ERR_CANCELLED), after a failed write (OBJST_ERR_ONLY_CANCEL), when the buffer is too small
 * and when the file cannot grow. It is a cancel as well when the consumer refuses or a write of
 * its records fails, once their place in the file is cleared again. It stands, although it answers
 * the platform's error, when only a superseded attachment file could not be deleted. Any other
 * failure leaves the store broken: one after the index began to change, or one whose records could
 * not be cleared away. */
objst_error OBJST_commit_transaction(objst_handle handle, void* buffer, uint32_t buffer_size,
                                     objst_consumer_fn consumer);
objst_error OBJST_cancel_transaction(objst_handle handle);

/* ---- Writing, in an exclusive transaction: begin an object, append all its segments, commit it.
 * After a failed write every call but the two cancels answers OBJST_ERR_ONLY_CANCEL; a store file
 * at its limit of 4 GB answers OS_ERR_DISK_FULL. `attachment_count` may be NULL. ---- */

/* Begin a new version, which keeps the attachments; OBJIX_ERR_NOT_FOUND without an old one. */
objst_error OBJST_beg_obj_modify(objst_handle handle, dc_object_id id, int32_t* attachment_count);
objst_error OBJST_beg_obj_modify_fetch(objst_handle handle, dc_object_id id, void* buffer,
                                       uint32_t buffer_size, int32_t* attachment_count,
                                       objst_record_fn receive);

/* Begin a new object. The first puts the next free object number into *id. */
objst_error OBJST_beg_obj_create_new(objst_handle handle, dc_object_id* id);
objst_error OBJST_beg_obj_create_id_given(objst_handle handle, dc_object_id id);

/* `index` counts from 0. One empty segment, the last, deletes the object with its attachments. */
objst_error OBJST_append_data(objst_handle handle, const objst_segment* segment, int last,
                              int32_t index);

/* OBJST_ERR_MODIFY_NOT_ACTIVE when no object is under way. */
objst_error OBJST_commit_object(objst_handle handle);
objst_error OBJST_cancel_object(objst_handle handle);

/* ---- Reading, in either kind of transaction. OBJIX_ERR_NOT_FOUND when there is no such object;
 * OBJST_ERR_CORRUPT when its record is damaged. `attachment_count` may be NULL. ---- */

objst_error OBJST_fetch(objst_handle handle, dc_object_id id, void* buffer, uint32_t buffer_size,
                        int32_t* attachment_count, objst_record_fn receive);

/* The first object whose id sorts after *id, which is replaced. All sort after the null id. */
objst_error OBJST_fetch_next(objst_handle handle, dc_object_id* id, void* buffer,
                             uint32_t buffer_size, int32_t* attachment_count,
                             objst_record_fn receive);

/* Hands over, in order, the ids that begin with the prefix's bytes; an empty prefix stands for the
 * byte 0, with which the id of every class begins. Finding none is no failure. */
objst_error OBJST_index_scan(objst_handle handle, dc_object_id prefix, void* user,
                             objst_scan_fn predicate);

/* ---- Attachments ---- */

/* 0, or OBJST_ERR_ATTACHMENT_NUMBER outside 0 to 127. */
objst_error OBJST_check_attachment_index(int32_t number);

/* These record a change to the object under way, to be made at the commit. An attachment changes
 * once in a transaction, except that a file may be moved to one that was deleted. One whose path
 * would exceed OBJST_MAX_PATH_LENGTH is refused with OBJST_ERR_NAME_TOO_LONG.
 *
 * Once the move is recorded, `source` is the store's: a cancel deletes it. At the path handed out
 * (OBJST_PATH_SIZE bytes) the caller creates and closes the new file before the commit; if it does
 * not, the attachment is empty. */
objst_error OBJST_move_to_attachment(objst_handle handle, const char* source, int32_t number,
                                     int delete_if_exists);
objst_error OBJST_new_attachment_path(objst_handle handle, int32_t number, int delete_if_exists,
                                      char* path);
objst_error OBJST_delete_attachment(objst_handle handle, int32_t number);

/* Of the object being fetched or fetched last: the numbers of its attachments, rising and at most
 * `most` of them, while *count counts them all; and one of its files, open for reading and
 * writing. */
objst_error OBJST_attachment_indexes(objst_handle handle, int32_t* numbers, int32_t most,
                                     int32_t* count);
objst_error OBJST_get_attachment_handle(objst_handle handle, int32_t number, os_handle* file);

/* Closes such a file, also after its transaction. While it is open, a commit that would replace or
 * delete it waits for a minute and is then cancelled. */
objst_error OBJST_release_attachment_handle(objst_handle handle, int32_t number, os_handle file);

QV_END_C

#endif
