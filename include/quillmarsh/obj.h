/* qv_obj, the catalogue of object classes: which attributes an object of each class may carry, and
 * which of them the store indexes.
 *
 * Everything that a lookup returns is constant and lives as long as the process. A lookup never
 * fails; it answers NULL for what the catalogue lacks.
 */
#ifndef QUILLMARSH_OBJ_H
#define QUILLMARSH_OBJ_H

#include <quillmarsh/api.h>

QV_BEGIN_C

enum { DEF_MAX_OBJECT_CODE = 126 };

/* Identifies a class or an attribute. Within the catalogue each has one record; a caller may make
 * its own, so tell them apart by their codes. */
typedef struct def_name {
    int32_t zero;
    int32_t code;
} def_name;

typedef int32_t dc_attr_type;
enum {
    DC_TYPE_TEXT = 0,
    DC_TYPE_FOLDED_TEXT_1 = 1, /* like the next; no class has it */
    DC_TYPE_FOLDED_TEXT = 2,   /* indexed and searched without regard to case */
    DC_TYPE_DATE = 3,
    DC_TYPE_TIME = 4,
    DC_TYPE_DATETIME = 6,
    DC_TYPE_EXACT_DATETIME = 7,
    DC_TYPE_UNSIGNED = 8, /* stored with the most significant byte first */
    DC_TYPE_BYTES = 9,
    DC_TYPE_ID = 10,
    DC_TYPE_INTEGER = 11, /* stored with the least significant byte first */
    DC_TYPE_RIGHT = 12
};

enum {
    DEF_TYPE_MARKED = 1,   /* means nothing to the libraries */
    DEF_TYPE_ID_SUFFIX = 2 /* a value is followed by 16 bytes of an object id */
};

typedef struct def_type {
    dc_attr_type base;
    int32_t min_length, max_length;
    int32_t flags;
} def_type;

enum { DEF_ROW_END = 0, DEF_ROW_OBJECT = 1, DEF_ROW_ATTRIBUTE = 2 };
enum { DEF_MANDATORY = 0, DEF_OPTIONAL = 1 };
enum { DEF_SINGLE = 0, DEF_REPEATS = 1, DEF_MANY = 255 }; /* the last two are treated alike */

/* A class's rule is its object row, which has no type, then its attribute rows, then an end row. */
typedef struct def_rule_row {
    int32_t kind;
    const def_name* name;
    int32_t optional;
    int32_t repeats;
    const def_type* type;
    int32_t reserved;
} def_rule_row;

/* An index list ends at a row without `first`. The rows of one first attribute stand together. */
typedef struct def_index_row {
    int32_t unique;
    const def_name* first;
    const def_name* second; /* of a composite index, else NULL */
    const def_name* third;
} def_index_row;

/* This catalogue's lookup tables are static, so the two memory failures do not occur. */
enum {
    DEF_OK = 0,
    DEF_ERR_ATTRIBUTE_MEMORY = 2,
    DEF_ERR_INDEX_MEMORY = 3,
    DEF_ERR_INDEX_ATTRIBUTE = 4, /* an index names an attribute that its class lacks */
    DEF_ERR_OBJECT_CODE = 5      /* a rule is filed under another class's code */
};

/* Builds the lookup tables; call it before any lookup. Later calls answer 0 at once. */
int def_init(void);

/* An attribute's row. Attribute 1, an optional and repeatable 2-byte unsigned integer, belongs to
 * every class, even an undefined one. */
const def_rule_row* def_rule_of_code(int32_t object_code, int32_t attribute_code);
const def_rule_row* def_rule_of_name(const def_rule_row* rule, const def_name* attribute);

/* The first index row that begins with the attribute; for attribute 0, the class's whole list. */
const def_index_row* def_index_rule_of_code(int32_t object_code, int32_t attribute_code);

/* A class's rule. An undefined code from 1 to DEF_MAX_OBJECT_CODE is also reported in qv.log. */
const def_rule_row* def_rule_of_objcode(int32_t object_code);
const def_rule_row* def_rule_of_objname(const def_name* object_class);

/* The name's code; the rule is not used. */
int32_t def_code_of_name(const def_rule_row* rule, const def_name* name);

QV_END_C

#endif
