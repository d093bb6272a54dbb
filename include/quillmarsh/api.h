/* What every public Quillmarsh header needs to serve both C and C++. */
#ifndef QUILLMARSH_API_H
#define QUILLMARSH_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define QV_BEGIN_C extern "C" {
#define QV_END_C }
#else
#define QV_BEGIN_C
#define QV_END_C
#endif

/* Has the compiler check the printf format in argument `at` against the arguments from `first`. */
#define QV_PRINTF(at, first) __attribute__((__format__(__printf__, at, first)))

#endif
