/* Character conversion, and the folding of index keys. Part of qv_dc. */
#ifndef QUILLMARSH_DC_CHARSET_H
#define QUILLMARSH_DC_CHARSET_H

#include <quillmarsh/api.h>

QV_BEGIN_C

/* ---- The tables that all processes share, and any of them may change. Source and destination may
 * be the same buffer. ---- */

/* Attaches the tables, making them if no process holds them. The calls below do so themselves. A
 * process that cannot have them says so in qv.log and ends with exit code 1. */
void dc_conv_tables(void);

/* From and to the first 7-bit national variant. Widening a byte above 0x7F gives "-". */
void dc_conv_widen(const void* source, void* destination, int32_t length);
void dc_conv_narrow(const void* source, void* destination, int32_t length);

/* Sets both directions; nothing for a code above 0x7F. */
void dc_conv_set_pair(uint8_t code, uint8_t character);

/* The same for the second variant. Narrowing returns the length. */
void dc_conv2_widen(const void* source, void* destination, int32_t length);
int32_t dc_conv2_narrow(const void* source, void* destination, int32_t length);
void dc_conv2_set_pair(uint8_t code, uint8_t character);

/* To the form in which text is indexed: at first, the upper case of code page 850. */
void dc_fold(const void* source, void* destination, int32_t length);
void dc_fold_set(uint8_t byte, uint8_t folded);

/* ---- Texts between code page 850, code page 1252 and T.61. A conversion to T.61 needs a buffer of
 * its own, of twice the source's length and one; the others may be made in place. ---- */

void dc_conv_850_1252(const char* source, char* destination);
void dc_conv_1252_850(const char* source, char* destination);
void dc_conv_t61_850(const char* source, char* destination);
void dc_conv_850_t61(const char* source, char* destination);
void dc_conv_t61_1252(const char* source, char* destination);
void dc_conv_1252_t61(const char* source, char* destination);

QV_END_C

#endif
