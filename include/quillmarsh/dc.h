/* qv_dc: data-container objects, and the conversations that carry them.
 *
 * An object has a class from the catalogue, an id and a body of attribute values, and is known by a
 * small handle until it is dropped. A call that fails records why (see dc_error_detail_of) and
 * leaves an item in the trace history; one that succeeds clears that record. The library is used by
 * one thread of a process.
 */
#ifndef QUILLMARSH_DC_H
#define QUILLMARSH_DC_H

#include <quillmarsh/dc_id.h>
#include <quillmarsh/obj.h>
#include <quillmarsh/os.h>
#include <quillmarsh/qv_rc.h>

QV_BEGIN_C

/* ---- Errors ---- */

typedef int32_t dc_error;

enum { DC_NUMBER_MASK = 0xFFF, DC_CLASS_MASK = 0xF00, DC_FLAGS_MASK = 0x7000 };
enum { DC_FROM_PARTNER = 0x1000 };

enum {
    DC_CLASS_GENERAL = 0x000,
    DC_CLASS_LOCAL = 0x100,
    DC_CLASS_APPLICATION = 0x300,
    DC_CLASS_CONVERSATION = 0x400,
    DC_CLASS_FILE = 0x500,
    DC_CLASS_STORE = 0x600,
    DC_CLASS_INDEX = 0x700
};

enum {
    DC_OK = 0,
    DC_ERR_BAD_HANDLE = 1,
    DC_ERR_SUBSYSTEM = 2, /* only recorded: the call returns the class, which has a detail */
    DC_NO_RECORD = 3,     /* the partner gave the turn, or the input file ended */
    DC_ERR_COMMIT_REFUSED = 4,

    DC_ERR_UNKNOWN_ITEM = 256, /* not an attribute of the class, or not the expected record */
    DC_ERR_NO_ITEM = 257,
    DC_ERR_NO_OBJECT = 258,
    DC_ERR_READ_ONLY = 259,
    DC_ERR_PARAMETER = 260,
    DC_ERR_OVERFLOW = 261,
    DC_ERR_TRANSACTION = 262,
    DC_ERR_NO_MEMORY = 263,
    DC_ERR_TOO_MANY_OBJECTS = 264,
    DC_ERR_TOO_MANY_CONVERSATIONS = 265,
    DC_ERR_BAD_ITEM = 266,
    DC_ERR_DECODE = 267,
    DC_ERR_ENCODE = 268,
    DC_ERR_OBJECT_INDEX = 269,
    DC_ERR_DUPLICATE_KEY = 270,
    DC_ERR_INTERNAL = 271,
    DC_ERR_NO_ID = 272,
    DC_ERR_ATTACHMENT_STORE = 273,
    DC_ERR_MISTYPED_ID = 274,
    DC_ERR_VERSION = 275,

    DC_ERR_APPLICATION = DC_CLASS_APPLICATION, /* the detail is the caller's function's answer */

    DC_ERR_PURGED = 1024,
    DC_ERR_TRUNCATED = 1025,
    DC_ERR_CONVERSATION = 1026,
    DC_ERR_STATE = 1027,
    DC_ERR_PROTOCOL = 1028,
    DC_ERR_BAD_RECORD = 1029,
    DC_ERR_DEALLOCATED = 1030,
    DC_ERR_ABORTED = 1031,

    /* The partner dropped what we sent and took the turn. */
    DC_PARTNER_PURGED = DC_FROM_PARTNER | DC_ERR_PURGED,
    /* The partner broke off what it was sending, and keeps the turn. */
    DC_PARTNER_TRUNCATED = DC_FROM_PARTNER | DC_ERR_TRUNCATED,
    /* The connection is lost; the conversation remains to be deallocated. */
    DC_PARTNER_FAILED = DC_FROM_PARTNER | DC_ERR_CONVERSATION,
    /* The partner ended the conversation, which is no longer in use. */
    DC_PARTNER_ENDED = DC_FROM_PARTNER | DC_ERR_DEALLOCATED,

    DC_ERR_FILE = DC_CLASS_FILE,
    DC_ERR_STORE = DC_CLASS_STORE,
    DC_ERR_INDEX = DC_CLASS_INDEX
};

typedef struct dc_error_type {
    int32_t error_class, flags, number;
} dc_error_type;

dc_error_type dc_error_type_of(dc_error error);

/* The cause of the class's last failure; for the classes up to 0x200, the code recorded last. Any
 * other value is returned as it is. */
int32_t dc_error_detail_of(int32_t error_class);

/* The error, with its class's present detail, as a status word. */
qv_rc qv_rc_from_dc_rc(dc_error error);

/* Writes "position:code" into the `width` characters behind the marker's letter, and adds the
 * marker to the trace history, which keeps its address. */
void dc_trace(char* marker, int32_t position, int32_t code, int32_t width);

/* Does nothing. */
void dc_idle_entry_2(void);

/* ---- Objects. A list of identifiers ends with NULL. ---- */

typedef def_name dc_ident;

/* 1 to DC_MAX_OBJECTS; 0 is no object. */
typedef int32_t dc_obj_handle;

enum { DC_MAX_OBJECTS = 31, DC_MAX_BODY_SIZE = 32512 /* with its head of 8 bytes */ };

/* Call it first; later calls only clear the record of the last error. */
dc_error dc_init(void);

/* An empty object, which is the caller's to drop. *object is 0 after a failure. */
dc_error dc_create(const dc_ident* object_class, dc_obj_handle* object);
dc_error dc_create_sized(const dc_ident* object_class, dc_obj_handle* object, int32_t size);

/* Frees the object, if *object is not 0, and clears the variable. */
dc_error dc_drop(dc_obj_handle* object);

/* The type id of its class while an object has no id; the null id for a bad handle. */
dc_object_id dc_id_of(dc_obj_handle object);

/* Sets the id and the item that carries it in the body; the null id removes both. */
dc_error dc_put_id(dc_obj_handle object, dc_object_id id);

/* NULL when there is no such object or class. */
const dc_ident* dc_obj_type_of_h(dc_obj_handle object);
const dc_ident* dc_obj_type_of_id(dc_object_id id);

/* 1 when both are given and have one code, else 0. */
int dc_same_obj_type(const dc_ident* a, const dc_ident* b);

/* DC_ERR_BAD_ITEM unless the body consists of whole items. */
dc_error dc_check_obj(dc_obj_handle object);

/* Copies the body's items; *length is the size of the buffer, and becomes theirs. */
dc_error dc_get_obj_data(dc_obj_handle object, void* buffer, int32_t* length);

/* What a store is to do with an object. The mode travels with it. */
enum {
    DC_MODE_NONE = 0,
    DC_MODE_STORE_NEW = 1,
    DC_MODE_STORE_WITH_ID = 2,
    DC_MODE_REFUSED = 4,
    DC_MODE_MODIFY = 8,
    DC_MODE_DELETE = 16,
    DC_MODE_SELECT = 32,
    DC_MODE_FETCH = 64
};

/* DC_ERR_PARAMETER when the object has a mode already. */
dc_error dc_exe_make_cmd(dc_obj_handle object, int32_t mode);

/* The mode; 1 for a bad handle too. */
int32_t dc_obj_get_mode(dc_obj_handle object);

/* ---- Attributes ----
 *
 * What is put and got depends on the type in the attribute's rule:
 *
 *   texts, bytes    `length` bytes, at most the rule's maximum. A get adds a NUL if there is room.
 *   dates, times    the rule's length; a shorter value is filled with zeros.
 *   unsigned        a uint32_t, whatever `length` says, of which the rule's low bytes are kept; a
 *                   single byte where the rule's length is 1.
 *   integer         up to the rule's length, filled with zeros; a get gives 32 bits.
 *   id              a dc_object_id, whatever `length` says.
 *
 * For a get, *length is the size of the buffer, or negative for no limit, and becomes the length of
 * the value; DC_ERR_DECODE, with nothing written, when it does not fit. DC_ERR_UNKNOWN_ITEM is an
 * attribute that the class lacks. DC_ERR_NO_ITEM, for a value that is not there, is not recorded as
 * a failure. `n` counts an attribute's values from 0.
 */

/* The first value; and its id suffix, or the null id. */
dc_error dc_get_attr(dc_obj_handle object, const dc_ident* attribute, void* buffer,
                     int32_t* length);
dc_error dc_get_attr_with_id(dc_obj_handle object, const dc_ident* attribute, void* buffer,
                             int32_t* length, dc_object_id* id);

/* Add a value at the end; a failure leaves the object as it was. Only the second, which adds an id
 * suffix, refuses a second value of an attribute that may have one (DC_ERR_NO_ITEM). */
dc_error dc_put_attr(dc_obj_handle object, const dc_ident* attribute, const void* value,
                     int32_t length);
dc_error dc_put_attr_with_id(dc_obj_handle object, const dc_ident* attribute, const void* value,
                             int32_t length, dc_object_id id);

/* Removes the first value. */
dc_error dc_delete_attr(dc_obj_handle object, const dc_ident* attribute);

/* The id suffix of a value; the null id when there is none. */
dc_object_id dc_get_attr_id(dc_obj_handle object, const dc_ident* attribute, int32_t n);

/* DC_ERR_OVERFLOW when the suffix cannot be added, as when the value has one. */
dc_error dc_put_attr_id(dc_obj_handle object, const dc_ident* attribute, int32_t n,
                        dc_object_id id);

/* DC_ERR_PARAMETER when the value has none. */
dc_error dc_replace_attr_id(dc_obj_handle object, const dc_ident* attribute, int32_t n,
                            dc_object_id id);
dc_error dc_remove_attr_id(dc_obj_handle object, const dc_ident* attribute, int32_t n);

/* An attribute list tells a store which attributes a command is about. The first makes its bytes
 * (*length is the size of `codes`, and becomes theirs); the second adds up to 256 to an object. */
dc_error dc_attr_list_codes(void* codes, int32_t* length, const dc_ident* const* attributes);
dc_error dc_put_attr_list(dc_obj_handle object, const void* codes, int32_t length);

/* The attribute of each value, in order, and NULL: DC_ERR_OVERFLOW unless `maximum` pointers hold
 * them. The id, and items that the class does not know, are left out. */
dc_error dc_attr_idents(dc_obj_handle object, const dc_ident** attributes, int32_t maximum);

/* All items, that of the id included, or the values of one attribute; 0 on any failure. */
int32_t dc_count_items(dc_obj_handle object);
int32_t dc_count_attr(dc_obj_handle object, const dc_ident* attribute);

/* ---- Copies. A list has at most 255 attributes. After a failure *made is 0. ---- */

/* A copy with the listed attributes, or without a list with all. */
dc_error dc_copy_new(dc_obj_handle object, dc_obj_handle* made, const dc_ident* const* attributes,
                     int keep_id);

/* The target loses the listed attributes, or without a list all, and gains the source's items and,
 * unless it keeps its own, its id. The two must be different objects. */
dc_error dc_merge_obj(dc_obj_handle source, dc_obj_handle target, const dc_ident* const* attributes,
                      int keep_target_id);

/* Adds the source's values of the listed attributes to the target: as the attributes at the same
 * places in `renamed`, if that is given. DC_ERR_PARAMETER when their types differ. */
dc_error dc_copy_attrs(dc_obj_handle target, dc_obj_handle source,
                       const dc_ident* const* attributes, const dc_ident* const* renamed);

/* Writes up to `room` bytes and answers how many: 0 at the end, negative for a failure. */
typedef int32_t (*dc_provider_fn)(void* to, int32_t room);

/* An object from a whole record of up to 4096 bytes, with its head. */
dc_error dc_create_from_producer(dc_obj_handle* made, const dc_ident* object_class,
                                 int32_t reserved, dc_provider_fn producer);

/* An object whose items are the value of the first attribute that the predicate accepts; *made is 0
 * when it accepts none. */
typedef int (*dc_attr_predicate_fn)(const dc_ident* attribute);
dc_error dc_create_filtered(dc_obj_handle object, dc_obj_handle* made, const dc_ident* object_class,
                            int check, dc_attr_predicate_fn accepts);

/* ---- The walk over an object's values ---- */

enum {
    DC_WALK_EACH = 0,
    DC_WALK_RESTART = 1, /* from the first value after each exchange */
    DC_WALK_APPEND = 2,  /* `buffer` is lent from the body's end; needs `raw` */
    DC_WALK_STOP = 3     /* after this exchange */
};

/* The exchange function may change all of it. */
typedef struct dc_walk_record {
    void* buffer;
    int32_t size;
    int32_t length;
    int32_t raw; /* values are passed as they are stored */
    int32_t mode;
    const dc_ident* const* filter; /* NULL for all attributes */
    dc_object_id id_suffix;
    void* user;
} dc_walk_record;

/* An exchange function's answers; any negative one ends the walk, except in DC_WALK_APPEND. */
enum {
    DC_EXCHANGE_END = -1,
    DC_EXCHANGE_KEEP = 0,
    DC_EXCHANGE_REPLACE = 1,
    DC_EXCHANGE_DELETE = 2,
    DC_EXCHANGE_INSERT = 3 /* a value of *attribute, before the one in hand, which comes again */
};

typedef int32_t (*dc_exchange_fn)(dc_walk_record* walk, const dc_ident** attribute,
                                  dc_attr_type type);

/* Calls `exchange` with each value, and then with a NULL attribute until it ends the walk. */
dc_error dc_walk_attrs_h(dc_obj_handle object, int32_t reserved, dc_exchange_fn exchange,
                         dc_walk_record* walk);

/* ---- Conversations ----
 *
 * One side sends objects and attachments, which are collected until a buffer is full or flushed,
 * while the other receives. A call answers DC_ERR_PARAMETER for a conversation that is not in use,
 * DC_ERR_STATE for one in the other state, and a DC_PARTNER_ code for what the partner did. One
 * that the partner ended (DC_PARTNER_ENDED) is in neither state, but stays in use until it is
 * deallocated.
 */

/* 0 to DC_MAX_CONVERSATIONS - 1. */
typedef int32_t dc_conv_handle;

enum { DC_MAX_CONVERSATIONS = 8, DC_MAX_PARTNER_LENGTH = 235 };

/* Calls dc_init, and opens a conversation in which the caller sends. QV_RC_COMMUNICATION, with the
 * APPC detail, when the partner is not reached. */
qv_rc dc_connect(const char* partner, int32_t connect_value, dc_conv_handle* conversation);
qv_rc dc_connect_2(const char* partner, int32_t reserved, int32_t connect_value,
                   dc_conv_handle* conversation);

/* As dc_conv_deallocate without `abort`. */
qv_rc dc_disconnect(dc_conv_handle* conversation);
qv_rc dc_disconnect_all(void);

/* Opens or accepts an APPC conversation and binds it with dc_appc_register (see
 * <quillmarsh/dc_appc.h>); answers 0 on success. */
typedef int32_t (*dc_establish_fn)(int32_t* binding);

/* The first starts out sending, the second receiving. DC_ERR_CONVERSATION if the function fails. */
dc_error dc_conv_allocate(dc_establish_fn connector, dc_conv_handle* conversation);
dc_error dc_conv_accept(dc_establish_fn acceptor, dc_conv_handle* conversation);

/* Calls dc_init, and takes over an APPC conversation in which the caller holds the turn. */
dc_error dc_conv_open_appc(dc_conv_handle* conversation, int32_t appc_conversation);

/* Reads records from one file, as a receiver, or writes them to the other; it never turns, and
 * takes no error indications. The files stay the caller's. */
dc_error dc_conv_with_files(os_handle input, int has_input, os_handle output, int has_output,
                            int receiver, dc_conv_handle* conversation);

/* Ends the conversation, unless the partner has, and clears the variable; always 0. It ends
 * normally, after a flush, only while this side sends and `abort` is 0. */
dc_error dc_conv_deallocate(dc_conv_handle* conversation, int abort);

/* Flushes, and gives the APPC conversation back to the caller. DC_ERR_DEALLOCATED, and the
 * conversation is freed, when the partner has ended it. */
dc_error dc_conv_detach(dc_conv_handle* conversation, int32_t* appc_conversation);

enum { DC_CONV_UNUSED = 0, DC_CONV_RECEIVE = 1, DC_CONV_SEND = 2 };
int32_t dc_conv_state(dc_conv_handle conversation);

/* The APPC version; 0 without an APPC conversation. */
uint8_t dc_conv_version(dc_conv_handle conversation);

/* The number in use. */
int32_t dc_conv_count(void);

/* The object stays the caller's. */
dc_error dc_send_obj_simple(dc_conv_handle conversation, dc_obj_handle object);

/* Hand over what is collected, if anything is; the first never with the turn. */
dc_error dc_conv_flush_output(dc_conv_handle conversation);
dc_error dc_conv_flush(dc_conv_handle conversation, int end_of_turn);

/* Flushes, gives the turn and waits for the first record. DC_ERR_PROTOCOL without the turn. */
dc_error dc_conv_start_to_receive(dc_conv_handle conversation);

/* Send an error indication, the first while receiving and the second while sending. Records that
 * were not yet taken or flushed are dropped, and this side holds the turn. */
dc_error dc_conv_purge(dc_conv_handle conversation);
dc_error dc_conv_truncate(dc_conv_handle conversation);

/* Sends the object, after an error indication if asked; then starts to receive, or flushes. */
dc_error dc_conv_reply_obj(dc_conv_handle conversation, dc_obj_handle object, int error_first,
                           int give_turn);

/* The calls from here on that look at the next record wait for it, and answer DC_NO_RECORD when the
 * turn came instead or the input file ended. */

/* Tells what is next without consuming it. *object_class is NULL for an attachment, and has the
 * code 0 for a class that the catalogue lacks. */
dc_error dc_peek_any(dc_conv_handle conversation, int* is_attachment,
                     const dc_ident** object_class);

/* The place of the next object's class in the list; DC_ERR_UNKNOWN_ITEM when it is not there. */
dc_error dc_peek_expect(dc_conv_handle conversation, const dc_ident* const* classes,
                        int32_t* index);

/* The next object, which is the caller's to drop, tested with dc_check_obj if asked. One of another
 * class stays, with DC_ERR_UNKNOWN_ITEM; the class with the code 0 skips whatever is next. *object
 * is 0 when there is none. */
dc_error dc_receive_obj(dc_conv_handle conversation, const dc_ident* object_class,
                        dc_obj_handle* object, int check);

/* Consumes the next record with all its further pieces. */
dc_error dc_skip_record(dc_conv_handle conversation);

/* Of the record looked at last: its object code, its class, a big-endian word (0 beyond its end),
 * and whether no piece follows. The first three give DC_ERR_PARAMETER for a bad conversation. */
int32_t dc_ll_type(dc_conv_handle conversation);
int32_t dc_ll_class(dc_conv_handle conversation);
int32_t dc_ll_word_at(dc_conv_handle conversation, int32_t offset);
int dc_ll_is_last(dc_conv_handle conversation);

/* ---- Attachments: streams of bytes, numbered 0 to 127, each with an optional header object ----
 */

/* Names the attachment that the next calls send; they refuse any other number. */
dc_error dc_send_open_attachment(dc_conv_handle conversation, int32_t number);

/* DC_ERR_OVERFLOW for an object with more than 4096 bytes of items. */
dc_error dc_send_attmheader(dc_conv_handle conversation, dc_obj_handle header);

/* Send the rest of a file, what a provider gives, or the body of the file's next record. After a
 * failure the attachment has no end, and the caller must truncate. */
dc_error dc_send_attachment(dc_conv_handle conversation, int32_t number, os_handle file);
dc_error dc_send_attachment_provide(dc_conv_handle conversation, int32_t number,
                                    dc_provider_fn provider);
dc_error dc_send_attachment_record(dc_conv_handle conversation, int32_t number, os_handle file);

/* The number of the attachment that is next; DC_ERR_UNKNOWN_ITEM when an object is. */
dc_error dc_receive_open_attachment(dc_conv_handle conversation, int32_t* number);

/* The header, which must be taken before the data if one was sent; it is the caller's to drop. */
dc_error dc_receive_attmheader(dc_conv_handle conversation, const dc_ident* object_class,
                               dc_obj_handle* header);

/* Gets each piece of the data, and last an empty one; a negative answer is a failure. */
typedef int32_t (*dc_consumer_fn)(const void* data, int32_t length);

/* The data, preceded by the whole record of `header` unless that is 0. DC_ERR_UNKNOWN_ITEM, with
 * the object left to be received, when one comes before the attachment's end. */
dc_error dc_receive_attachment(dc_conv_handle conversation, dc_obj_handle header, os_handle file);
dc_error dc_receive_attachment_consume(dc_conv_handle conversation, dc_obj_handle header,
                                       dc_consumer_fn consumer);

/* Writes the next record whole, with its head, and consumes it. */
dc_error dc_receive_attachment_header(dc_conv_handle conversation, os_handle file);

/* Writes the object as one record. */
dc_error dc_write_obj_record(dc_obj_handle object, os_handle file);

QV_END_C

#endif
