/* The host heap: blocks a gateway takes for itself and gives back before it
   returns. The host counts what is outstanding. */
#ifndef KALORIX_HEAP_H
#define KALORIX_HEAP_H

#include <stddef.h>

#include "kalorix_export.h"
#include "kalorix_version.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Null when no block can be had. file and line name the caller. */
KALORIX_API char* MyHeapAlloc(size_t size, const char* file, int line);
/* Null is accepted and ignored. */
KALORIX_API void MyHeapFree(void* block, const char* file, int line);

#ifdef __cplusplus
}
#endif

#endif
