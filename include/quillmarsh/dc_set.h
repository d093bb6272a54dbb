/* Result sets: sets of object ids that may outgrow memory. Part of qv_dc.
 *
 * A call answers 0, DC_ERR_PARAMETER for a handle that is not in use or sets of different types, or
 * DC_ERR_INTERNAL after a failure that it has reported in qv.log. None touches the record of the
 * last error. A member is its id's bytes as they are given, the version word included.
 */
#ifndef QUILLMARSH_DC_SET_H
#define QUILLMARSH_DC_SET_H

#include <quillmarsh/dc.h>
#include <quillmarsh/objix.h>

QV_BEGIN_C

/* 1 to DC_MAX_SETS; 0 is no set. */
typedef int32_t dc_set_handle;

enum { DC_MAX_SETS = 16, DC_SET_MAX_COUNT = 32767, DC_SET_BITMAP_SIZE = 32 };

/* Any other number is taken as DC_SET_VALUES. */
typedef int32_t dc_set_type;
enum {
    DC_SET_BITMAP = 0,      /* ids; those that differ only in byte 2 share a record */
    DC_SET_VALUES = 1,      /* ids, each with a value */
    DC_SET_KEYED_VALUES = 2 /* pairs of an id and a value */
};

enum {
    DC_SET_ERR_BAD_SET = -1,
    DC_SET_ERR_INSPECTED = 265, /* from within dc_set_inspect of the same set */
    DC_SET_ERR_MISSING = 2048,
    DC_SET_ERR_IN_USE = 2049
};

/* ---- Temporary sets, which overflow into the directory "tq" below the current one. A new set is
 * the caller's to delete; the variable is written only on success. ---- */

dc_error dc_set_create(dc_set_handle* set, dc_set_type type);

/* Figures of 0 stand for the defaults. *memory_size is the offer in bytes, as in OBJIX_open_tmp. */
dc_error dc_set_create_sized(dc_set_handle* set, dc_set_type type, int32_t most_keys,
                             int32_t expected_keys, int32_t* memory_size);
dc_error dc_set_copy(dc_set_handle set, dc_set_handle* copy);

/* Frees the set, if *set is not 0, and clears the variable. DC_ERR_PARAMETER for a named one. */
dc_error dc_set_delete(dc_set_handle* set);

/* The source takes the target's place and handle, and its variable is cleared. */
dc_error dc_set_move(dc_set_handle* source, dc_set_handle target);

int32_t dc_set_used_slots(void);

/* ---- Members ---- */

/* A member that *existed (may be NULL) keeps its value. */
dc_error dc_set_item_insert(dc_set_handle set, dc_object_id id, uint32_t value, int* existed);

/* DC_ERR_NO_OBJECT when it is no member. The value counts only in DC_SET_KEYED_VALUES. */
dc_error dc_set_item_remove(dc_set_handle set, dc_object_id id, uint32_t value);

/* 1 for a member, else 0. *value is read in DC_SET_KEYED_VALUES and written in DC_SET_VALUES; NULL
 * stands for 0. */
int dc_set_item_test(dc_set_handle set, dc_object_id id, uint32_t* value);

/* Counts no further than DC_SET_MAX_COUNT. */
dc_error dc_set_item_count(dc_set_handle set, int32_t* count);

/* Gets the members in order, until it answers other than 0. It may use other sets only, and a
 * change of the value is not stored.
 *
 * The member's id comes as its significant length and its 16 bytes in four 32-bit words, each of
 * which holds four of the bytes as they lie in memory: word0 bytes 0 to 3, word3 bytes 12 to 15.
 * Copying the words in order over the bytes of a dc_object_id of that length gives the id back.
 * `value` points to the member's value: 0 in a DC_SET_BITMAP, the value in the other two types.
 * `user` is the one given to dc_set_inspect. */
typedef int (*dc_set_inspect_fn)(int32_t length, uint32_t word0, uint32_t word1, uint32_t word2,
                                 uint32_t word3, uint32_t* value, void* user);
dc_error dc_set_inspect(dc_set_handle set, dc_set_inspect_fn inspect, void* user);

/* Steps to the next member: from the null id to the first, and from the last to the null id. The
 * member in hand may have been removed. `value` may be NULL, except in DC_SET_KEYED_VALUES. */
dc_error dc_set_get_next(dc_set_handle set, dc_object_id* id, uint32_t* value);

/* ---- Union, difference and intersection, left in the target, whose members keep their values ----
 */

dc_error dc_set_join(dc_set_handle target, dc_set_handle source);
dc_error dc_set_subtract(dc_set_handle target, dc_set_handle source);
dc_error dc_set_intersect(dc_set_handle target, dc_set_handle source);
dc_error dc_set_clear(dc_set_handle set);

/* ---- Whole records of bitmap sets. Bit k of a bitmap is the id whose byte 2 is k. The first two
 * answer DC_SET_ERR_BAD_SET for a set that is none. ---- */

/* Adds the bitmap's members; the second only those that are in the source. */
dc_error dc_set_merge_bitmap(dc_set_handle set, dc_object_id id, const void* bitmap,
                             uint32_t length);
dc_error dc_set_select_bits(dc_set_handle target, dc_set_handle source, dc_object_id id,
                            const void* bitmap, uint32_t length);

/* Lets the function rewrite or delete each record in turn. */
dc_error dc_set_filter(dc_set_handle set, objix_modify_fn change);

/* ---- Named sets, which outlive the process and are open in one process at a time
 * (DC_SET_ERR_IN_USE). Each clean close refreshes a backup, from which a damaged set is restored at
 * its next open or close. A file's path is the directory followed directly by its name. ---- */

dc_error dc_set_create_named(const char* directory, const char* data_name, const char* segment_name,
                             const char* backup_data_name, const char* backup_segment_name,
                             uint32_t identifier, dc_set_type type, int32_t most_keys,
                             int32_t expected_keys);

/* The first answers DC_SET_ERR_MISSING where the second creates the set. */
dc_error dc_set_open_named(const char* directory, const char* data_name, const char* segment_name,
                           const char* backup_data_name, const char* backup_segment_name,
                           uint32_t identifier, dc_set_handle* set, dc_set_type type,
                           int32_t* memory_size);
dc_error dc_set_open_or_create_named(const char* directory, const char* data_name,
                                     const char* segment_name, const char* backup_data_name,
                                     const char* backup_segment_name, uint32_t identifier,
                                     dc_set_handle* set, dc_set_type type, int32_t* memory_size);

/* Clears the variable, unless the set stays open because another process kept its turn too long.
 * DC_ERR_PARAMETER for a temporary set. */
dc_error dc_set_close_named(const char* directory, const char* backup_data_name,
                            const char* backup_segment_name, dc_set_handle* set);

QV_END_C

#endif
