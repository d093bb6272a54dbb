/* OBJIX, the keyed record engine of qv_dc.
 *
 * A database keeps records, each a key and its data, in key order in the fixed-size containers of a
 * data file. Its top index, the ram-keys, is in memory while it is open and in the segment file
 * once it is saved. The files agree only after a save: a database that was changed and not saved
 * cannot be opened again (OBJIX_ERR_RECOVERY_NEEDED).
 *
 * A call answers 0, an OBJIX_ERR_ code or the platform's (positive) error number, and a failure
 * leaves a line in the "Err" row of the trace history. Any call on a handle may answer
 * OBJIX_ERR_HANDLE, OBJIX_ERR_IN_USER_FUNCTION or OBJIX_ERR_RECOVERY_NEEDED. A file's path is its
 * directory text followed directly by its name. The library is used by one thread of a process.
 */
#ifndef QUILLMARSH_OBJIX_H
#define QUILLMARSH_OBJIX_H

#include <quillmarsh/os_error.h>

QV_BEGIN_C

typedef int32_t objix_error;
enum {
    OBJIX_OK = 0,
    OBJIX_ERR_SEGMENT_OVERFULL = -1, /* from OBJIX_check only */
    OBJIX_ERR_FILE_IDENT = -13,
    OBJIX_ERR_OPERATION = -14,
    OBJIX_ERR_NOT_FOUND = -15,
    OBJIX_ERR_CONTAINER_TYPE = -16,
    OBJIX_ERR_CONTAINER_CORRUPT = -17,
    OBJIX_ERR_CHAIN_ENDS = -18,
    OBJIX_ERR_CHAIN_TYPE = -19,
    OBJIX_ERR_CHAIN_KEY = -20,
    OBJIX_ERR_USED_END = -22,
    OBJIX_ERR_ELEMENTS_END = -23,
    OBJIX_ERR_END_NOT_ZERO = -24,
    OBJIX_ERR_NEEDLESS_CHAIN = -25,
    OBJIX_ERR_STORED_DATA_LENGTH = -26,
    OBJIX_ERR_STORED_KEY_LENGTH = -27,
    OBJIX_ERR_NO_RAMKEY_SEGMENT = -28,
    OBJIX_ERR_BUFFER_TOO_SMALL = -29,
    OBJIX_ERR_RAMKEY_LENGTH = -30,
    OBJIX_ERR_CONTAINERSIZE = -31,
    OBJIX_ERR_DATA_SEGMENT_SIZE = -32,
    OBJIX_ERR_RAMKEY_MAXCNT = -33,
    OBJIX_ERR_NAME_TOO_LONG = -34,
    OBJIX_ERR_RECOVERY_NEEDED = -35,
    OBJIX_ERR_KEY_TOO_LONG = -36,
    OBJIX_ERR_SHORT_READ = -38,
    OBJIX_ERR_SHORT_WRITE = -39,
    OBJIX_ERR_HANDLE = -40,
    OBJIX_ERR_HANDLE_NOT_NULL = -41,
    OBJIX_ERR_TOO_MANY_OPENS = -42,
    OBJIX_ERR_TOO_MANY_FIRST_OPENS = -43,
    OBJIX_ERR_NO_MEMORY = -44,
    OBJIX_ERR_CREATE_SEGMENT = -45,
    OBJIX_ERR_GET_SEGMENT = -46,
    OBJIX_ERR_CACHE_TABLES = -49,
    OBJIX_ERR_ALREADY_CACHED = -50,
    OBJIX_ERR_LENGTH_LIMITS = -51,
    OBJIX_ERR_DATA_LENGTH = -52,
    OBJIX_ERR_KEY_TOO_SHORT = -53,
    OBJIX_ERR_ELEMENT_COUNT = -54,
    OBJIX_ERR_ELEMENT_DIRECTORY = -55,
    OBJIX_ERR_PINNED = -56,
    OBJIX_ERR_IDENTIFIER = -57,
    OBJIX_ERR_PRIVATE = -58,
    OBJIX_ERR_COPY_FAILED = -60,
    OBJIX_ERR_MUST_BE_PRIVATE = -61,
    OBJIX_ERR_NOT_EMPTY = -62,
    OBJIX_ERR_NOT_COMPATIBLE = -63,
    OBJIX_ERR_OUTPUT_FILES = -64,
    OBJIX_ERR_LOCKS_UNUSABLE = -65,
    OBJIX_ERR_IN_USER_FUNCTION = -66,
    OBJIX_ERR_FREE_CONTAINER = -67,
    OBJIX_ERR_CREATE_CACHE = -69,
    OBJIX_ERR_CREATE_PRIVATE_CACHE = -70,
    OBJIX_ERR_GET_CACHE = -71,
    OBJIX_ERR_CACHE_W_FREE = -72,
    OBJIX_ERR_CACHE_R_FREE = -73,
    OBJIX_ERR_LONG_RECORD = -74,
    OBJIX_ERR_CLEAN_DURING_MODIFY = -75,
    OBJIX_ERR_CLEAN_DURING_FETCH = -76,
    OBJIX_ERR_FETCH_DURING_MODIFY = -77,
    OBJIX_ERR_MODIFY_DURING_FETCH = -78,
    OBJIX_ERR_MODIFY_DURING_MODIFY = -79,
    OBJIX_ERR_NO_LOCKS = -1000
};

/* An open database; NULL is none. */
typedef struct objix_database* objix_handle;

enum {
    OBJIX_MAX_PATH_LENGTH = 127,
    OBJIX_PATH_SIZE = OBJIX_MAX_PATH_LENGTH + 1,
    OBJIX_MAX_SEGMENT_NAME = 19,
    OBJIX_MAX_OPENS = 32,
    OBJIX_MAX_RAMKEY_LENGTH = 64,
    OBJIX_MAX_LENGTH = 30000, /* of a key, and of data */
    OBJIX_USER_AREA_SIZE = 1000
};

typedef struct objix_parameters {
    int32_t ramkey_length;     /* bytes of a key kept in its ram-key: 1 to 64 */
    int32_t ramkey_maxcnt;     /* the most containers in use; at least 3 */
    int32_t containersize;     /* longest key + longest data + 86, up to 0x7fff */
    int32_t data_segment_size; /* of a ram-key segment: 3 * ramkey_length + 48, up to 0xffff */
    int32_t minlen_of_keys, maxlen_of_keys;
    int32_t minlen_of_data, maxlen_of_data;
} objix_parameters;

typedef struct objix_counts {
    uint32_t records, ramkey_segments, containers;
} objix_counts;

/* ---- The caller's functions. None may call OBJIX on the same handle. ---- */

/* The key order: -1, 0 or 1. It is also given keys cut to ramkey_length bytes, and must not put two
 * of those in the opposite order of the whole keys. `user` is always NULL. */
typedef int (*objix_compare_fn)(const void* key1, uint32_t len1, const void* key2, uint32_t len2,
                                void* user);

/* Makes the cut form of a key. */
typedef void (*objix_copy_fn)(void* to, uint32_t to_len, const void* from, uint32_t from_len);

/* Gets a record, whose data is in the buffer: 0 asks for the next, anything else stops. The key is
 * valid only during the call. */
typedef int (*objix_fetch_fn)(const void* key, uint32_t key_len, void* buffer, uint32_t buffer_len,
                              uint32_t data_len);

/* Gets the record's data in the buffer, or *data_len 0 when the key is absent, and leaves the new
 * data there; *data_len 0 deletes. Anything but 0 leaves the record as it was. */
typedef int (*objix_modify_fn)(const void* key, uint32_t key_len, void* buffer,
                               uint32_t buffer_size, uint32_t* data_len);

/* The standard order, by unsigned bytes and the shorter key first, and the standard copy, of the
 * smaller of the two lengths. */
int OBJIX_compare_keys(const void* key1, uint32_t len1, const void* key2, uint32_t len2,
                       void* user);
void OBJIX_copy_key(void* to, uint32_t to_len, const void* from, uint32_t from_len);

/* ---- Creating, opening and closing ---- */

/* Makes an empty database in place of any files of those names. A parameter that is refused leaves
 * two empty files. An identifier of 0 is none. */
objix_error OBJIX_create(const char* path_data, const char* filename_data, const char* path_seg,
                         const char* filename_seg, uint32_t objix_identifier, int32_t ramkey_length,
                         int32_t ramkey_maxcnt, int32_t containersize, int32_t data_segment_size,
                         int32_t minlen_of_keys, int32_t maxlen_of_keys, int32_t minlen_of_data,
                         int32_t maxlen_of_data);

/* Checks the parameters and fills the OBJIX_HEADER_SIZE bytes that begin a new data file. */
enum { OBJIX_HEADER_SIZE = 1024 };
objix_error OBJIX_make_header(void* header, const char* path_data, const char* filename_data,
                              const char* path_seg, const char* filename_seg,
                              uint32_t objix_identifier, int32_t ramkey_length,
                              int32_t ramkey_maxcnt, int32_t containersize,
                              int32_t data_segment_size, int32_t minlen_of_keys,
                              int32_t maxlen_of_keys, int32_t minlen_of_data,
                              int32_t maxlen_of_data);

/* Derives creation parameters from the number of records. Of the three in/out values, 0 is computed
 * and any other kept. *memory_size is what the state and the ram-keys will need. */
enum { OBJIX_SIZE_FITTED = 0, OBJIX_SIZE_NO_FIT = 1, OBJIX_SIZE_OUT_OF_RANGE = 2 };
int OBJIX_size_parameters(int32_t most_keys, int32_t expected_keys, int32_t minlen_of_keys,
                          int32_t maxlen_of_keys, int32_t minlen_of_data, int32_t maxlen_of_data,
                          int32_t ramkey_length, int32_t* ramkey_maxcnt, int32_t* containersize,
                          int32_t* data_segment_size, int32_t* segment_count, int32_t* memory_size);

/* Every open needs *handle NULL, and leaves it so on failure.
 *
 * The first opener opens before all others and closes after them. *memory_size is its offer in
 * bytes for state, ram-keys and cache, which is raised to the least that will do. A private
 * database has no named objects and no locks, and its data file is not shared. An identifier of 0
 * is not checked. */
objix_error OBJIX_open_first(objix_handle* handle, const char* path_data, const char* filename_data,
                             const char* path_seg, const char* filename_seg,
                             uint32_t objix_identifier, objix_compare_fn compare,
                             objix_copy_fn copy, const char* segment_name, int32_t* memory_size,
                             int private_database);

/* Opens a database that a first opener holds; OBJIX_ERR_GET_SEGMENT when none does. */
objix_error OBJIX_open(objix_handle* handle, const char* segment_name, objix_compare_fn compare,
                       objix_copy_fn copy);

/* Opens a new private database whose data file exists only once the cache overflows, and until
 * OBJIX_close_last. `private_database` must be 1. */
objix_error OBJIX_open_tmp(objix_handle* handle, const char* path_data, const char* filename_data,
                           const char* path_seg, const char* filename_seg, int32_t ramkey_length,
                           int32_t ramkey_maxcnt, int32_t containersize, int32_t data_segment_size,
                           int32_t minlen_of_keys, int32_t maxlen_of_keys, int32_t minlen_of_data,
                           int32_t maxlen_of_data, objix_compare_fn compare, objix_copy_fn copy,
                           const char* segment_name, int32_t* memory_size, int private_database);

/* The first opener's close, which saves, and a later opener's, which does not. Unless the answer is
 * OBJIX_ERR_HANDLE or OBJIX_ERR_IN_USER_FUNCTION, the handle is gone and its lock released. A
 * database that needs recovery is closed unsaved, with that answer. */
objix_error OBJIX_close_last(objix_handle handle);
objix_error OBJIX_close(objix_handle handle);

/* Takes the write lock and attaches the ram-key segments that others created, for every database
 * that this process opened first. A segment lives only while some process holds it, so the first
 * opener calls this from time to time. */
objix_error OBJIX_first_opener_check(objix_handle handle);

/* Waits, up to 100 seconds for each of this process's later openers, until the first opener holds
 * their ram-key segments; for a process that is about to end. OBJIX_close waits in the same way. */
void OBJIX_wait_for_first_openers(void);

/* OBJIX_USER_AREA_SIZE bytes, at first zeros, that all openers share and that are not saved; NULL
 * when `size` is more or the handle is refused. They are aligned for 32-bit words. */
void* OBJIX_user_area(objix_handle handle, uint32_t size);

objix_error OBJIX_get_counts(objix_handle handle, objix_counts* counts);
objix_error OBJIX_get_parameters(objix_handle handle, objix_parameters* parameters);

/* Each buffer has OBJIX_PATH_SIZE bytes. */
objix_error OBJIX_get_names(objix_handle handle, char* data_path, char* segment_path);

/* From now on every call of every opener answers OBJIX_ERR_RECOVERY_NEEDED. */
objix_error OBJIX_mark_for_recovery(objix_handle handle);

/* ---- Locks. On a shared database, fetch under the read lock and do all else under the write lock.
 * A handle holds one lock at most. On a private database these calls do nothing. ---- */

/* OS_ERR_TIMEOUT after about 100 seconds, or those given. A holder that ended without unlocking
 * keeps nobody out for longer than about a second: its read lock is given back, and so is a write
 * lock under which it changed nothing; after a change the answer is OBJIX_ERR_RECOVERY_NEEDED. */
objix_error OBJIX_read_lock(objix_handle handle);
objix_error OBJIX_write_lock(objix_handle handle);
objix_error OBJIX_write_lock_timeout(objix_handle handle, int32_t seconds);

/* Releases the lock that the handle holds, if any; also when it answers that recovery is needed. */
objix_error OBJIX_unlock(objix_handle handle);

/* ---- Records ---- */

typedef int objix_fetch_operation;
enum {
    OBJIX_FETCH_LT,
    OBJIX_FETCH_LE,
    OBJIX_FETCH_EQ,
    OBJIX_FETCH_GE,
    OBJIX_FETCH_GT,
    OBJIX_FETCH_GEN_EQ /* the stored key begins with the given one */
};

/* Hands the records whose keys stand in that relation to `key` to the function, always in rising
 * order; OBJIX_ERR_NOT_FOUND when there is none. A key has 1 to containersize / 4 bytes. With
 * OBJIX_ERR_BUFFER_TOO_SMALL, *needed_len (may be NULL) is the length of the data. */
objix_error OBJIX_fetch(objix_handle handle, const void* key, uint32_t key_len,
                        objix_fetch_operation operation, objix_fetch_fn receive, void* buffer,
                        uint32_t buffer_len, uint32_t* needed_len);

/* Inserts, replaces or deletes one record as the function says; OBJIX_ERR_NOT_FOUND when it deletes
 * an absent one. That answer, a refused length, a small buffer, overlapping use, a data file at its
 * limit of 2 GB (OS_ERR_DISK_FULL), a long record that is to be replaced and not deleted
 * (OBJIX_ERR_LONG_RECORD) and a change that would need a ram-key segment when all are in use
 * (OBJIX_ERR_NO_RAMKEY_SEGMENT) change nothing. After any other failure the database needs
 * recovery. */
objix_error OBJIX_modify(objix_handle handle, const void* key, uint32_t key_len, void* buffer,
                         uint32_t buffer_size, objix_modify_fn change, uint32_t* needed_len);

/* ---- Whole databases ---- */

/* Returns when both files are on the disk and agree. */
objix_error OBJIX_save(objix_handle handle);

/* Saves, then makes a second pair of files; OBJIX_ERR_COPY_FAILED when the data is not copied. */
objix_error OBJIX_save_and_copy(objix_handle handle, const char* path_data,
                                const char* filename_data, const char* path_seg,
                                const char* filename_seg);

/* Writes changed containers within the three limits, and saves when none is left. *status says why
 * it stopped. */
enum {
    OBJIX_CLEAN_NOTHING_TO_DO = 1,
    OBJIX_CLEAN_LOOKED_ENOUGH = 3,
    OBJIX_CLEAN_WROTE_ENOUGH = 4,
    OBJIX_CLEAN_OUT_OF_TIME = 5,
    OBJIX_CLEAN_LOCK_WANTED = 6,
    OBJIX_CLEAN_SAVED = 7
};
objix_error OBJIX_clean_cache(objix_handle handle, int32_t most_seconds, int32_t most_looked,
                              int32_t most_written, int32_t* looked, int32_t* written,
                              int32_t* status);

/* 0, or the last inconsistency found. Both output files must be NULL. */
objix_error OBJIX_check(objix_handle handle, void* output_file1, void* output_file2);

/* Copies every record into an empty database that was created with the same parameters. */
objix_error OBJIX_copy(objix_handle source, objix_handle destination);

/* Removes every record; the file keeps its size. */
objix_error OBJIX_clear(objix_handle handle);

QV_END_C

#endif
