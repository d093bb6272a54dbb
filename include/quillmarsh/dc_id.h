/* Object ids, and the names of the attachment files that derive from them. Part of qv_dc.
 *
 * An id names an object's class, its number in the store that made it, its version and, in up to
 * four parts, that store's location. Trailing parts equal to the process's own location, the local
 * context, are dropped when an id is stored or sent and put back when it is read.
 */
#ifndef QUILLMARSH_DC_ID_H
#define QUILLMARSH_DC_ID_H

#include <quillmarsh/api.h>

QV_BEGIN_C

enum {
    DC_ID_SIZE = 16,
    DC_ID_LOCAL_LENGTH = 8, /* without location parts; 9, 11, 13 and 15 with one to four */
    DC_ID_TEXT_SIZE = 2 * DC_ID_SIZE + 1
};

/* Bytes 0-1 are the object code, 2-5 the object number, 6-7 the version word, and 8, 9-10, 11-12
 * and 13-14 the location parts. The number is in the host's byte order, all else big-endian. */
typedef struct dc_object_id {
    int32_t length; /* the bytes that count; 0 in the null id */
    uint8_t bytes[DC_ID_SIZE];
} dc_object_id;

dc_object_id dc_null_id(void);

/* What an object without an id of its own carries: the object code and nothing else. */
dc_object_id dc_type_id(int32_t object_code);

/* 1 when the length or the object number is 0, else 0. */
int dc_id_is_null(dc_object_id id);

int32_t dc_id_code(dc_object_id id);
void dc_id_set_code(dc_object_id* id, int32_t object_code);

/* The version word: 0 none, 1 when first stored, then one more for each modify. */
uint32_t dc_id_word(dc_object_id id);
dc_object_id dc_id_with_word(dc_object_id id, uint32_t word);
dc_object_id dc_id_without_word(dc_object_id id);
void dc_id_clear_word(dc_object_id* id);

/* The same of an id's bare bytes. */
uint32_t dc_id_bytes_word(const void* id_bytes);

uint32_t dc_get_be16(const void* two_bytes);

/* An id of those bytes, less the trailing location parts that are 0; the null id when there are
 * more than DC_ID_SIZE. */
void dc_id_from_bytes(dc_object_id* id, const void* bytes, int32_t count);

/* A part that the id lacks is 0. An id of DC_ID_SIZE bytes has none. */
void dc_id_location_parts(dc_object_id id, uint32_t* part4, uint32_t* part3, uint32_t* part2,
                          uint32_t* part1);

/* A location part of 0 equals one that is left out. */
enum { DC_ID_DIFFERENT = 0, DC_ID_EQUAL = 1, DC_ID_OTHER_VERSION = 2 };
int dc_id_compare(dc_object_id a, dc_object_id b);

/* ---- The local context, which is all zeros until it is set ---- */

typedef struct dc_environment {
    uint32_t part4, part3, part2;
    uint8_t part1;
} dc_environment;

/* Sets the local context, unless `environment` is NULL, and the trace level. The record stays the
 * caller's; its address and `user` are remembered. */
void dc_set_environment(int32_t trace_level, int32_t reserved, const dc_environment* environment,
                        void* user);

/* Part 1 keeps its low 8 bits. */
void dc_set_local_context(uint32_t part4, uint32_t part3, uint32_t part2, uint32_t part1);

/* Takes a level that is 0 or has the bit DC_TRACE_ON; returns the level then in force. */
enum { DC_TRACE_ON = 8 };
int32_t dc_trace_level(int32_t level);

/* Add the context's parts that the id lacks, up to the first that is 0. The _clear forms also clear
 * the version word. */
void dc_id_expand(dc_object_id* id);
void dc_id_expand_clear(dc_object_id* id);
dc_object_id dc_id_expanded(dc_object_id id);
dc_object_id dc_id_expanded_clear(dc_object_id id);

/* Drop the trailing parts that equal the context's and clear the bytes beyond the length. The first
 * answers 0, or the length when no id can have it. */
int32_t dc_id_compress(dc_object_id* id);
dc_object_id dc_id_compressed(dc_object_id id);

/* ---- The text form: two upper-case hexadecimal digits for each byte that counts ---- */

/* Fills the buffer with the text and NULs: 0, or 1 with nothing written when it is too small or no
 * id can have the length. */
int dc_id_to_hex(dc_object_id id, char* text, int32_t size);

/* The null id for more than 32 characters. They are not checked; an odd last digit is the high half
 * of its byte. */
dc_object_id dc_id_from_hex(const char* text);

/* Two digits, without a NUL. */
void dc_byte_hex(uint8_t byte, char* digits);
uint8_t dc_hex_byte(const char* digits);

/* ---- Attachment files. A name is `base`, which ends with a separator, and at most
 * DC_ATTM_NAME_SIZE more bytes with its NUL. ---- */

enum { DC_ATTM_NAME_SIZE = 48, DC_MAX_ATTACHMENTS = 128 };
enum { DC_ATTM_DIRECTORY = 0, DC_ATTM_STEM = 1, DC_ATTM_FILE = 2 };

/* The directory of the object's attachments, with its last "/"; returns its length. */
int32_t dc_attm_dir_name(int per_class, int32_t bucket_count, const char* base, dc_object_id id,
                         char* text);

/* That directory, the stem of the object's files in it, or the file of one attachment in its
 * variant 0 ("x") or 1 ("y"): 0, or OBJST_ERR_ATTACHMENT_NUMBER with nothing written. */
int32_t dc_attm_file_path(int per_class, int kind, int32_t bucket_count, const char* base,
                          dc_object_id id, int32_t attachment, int variant, char* text);

QV_END_C

#endif
