/* Error output of the host: the current call's error, printf-style; returns
   0. Numbers: 77 wrong input count, 78 wrong output count, 999 anything else. */
#ifndef KALORIX_KALERROR_H
#define KALORIX_KALERROR_H

#include "kalorix_export.h"
#include "kalorix_version.h"

#ifdef __cplusplus
extern "C" {
#endif

KALORIX_API int Kalerror(int number, const char* format, ...) __attribute__((format(printf, 2, 3)));

#ifdef __cplusplus
}
#endif

#endif
