/* The status word of the suite's interfaces. */
#ifndef QUILLMARSH_QV_RC_H
#define QUILLMARSH_QV_RC_H

#include <quillmarsh/api.h>

/* Bits 0-11 are the code, 0 for success; bit 12 says that the partner reported it; bits 16-31 are a
 * detail, which may be negative. Codes from 100 on belong to one interface. */
typedef int32_t qv_rc;

enum { QV_RC_CODE_MASK = 0xFFF, QV_RC_FROM_PARTNER = 0x1000 };

enum {
    QV_RC_OK = 0,
    QV_RC_INTERNAL = 1, /* the detail is a dc_error or a store engine's code */
    QV_RC_OS = 3,
    QV_RC_COMMUNICATION = 5,
    QV_RC_APPLICATION = 7,
    QV_RC_PROTOCOL = 12,
    QV_RC_NO_MEMORY = 13,
    QV_RC_INITIALISATION = 15,
    QV_RC_NOT_SUPPORTED = 16,
    QV_RC_STORAGE_SERVER = 18
};

#define QV_RC(code, detail) ((qv_rc)(((uint32_t)(detail) << 16) + (uint32_t)(code)))

#endif
