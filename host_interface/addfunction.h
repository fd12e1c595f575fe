/* Registration of C gateways: name and library name are wide strings, copied
   by the host. A function of the same name is replaced. Each returns 1 when
   the function is registered, 0 for a null name or gateway. */
#ifndef KALORIX_ADDFUNCTION_H
#define KALORIX_ADDFUNCTION_H

#include <wchar.h>

#include "api_stack.h"
#include "api_value.h"
#include "kalorix_export.h"
#include "kalorix_version.h"

#ifdef __cplusplus
extern "C" {
#endif

KALORIX_API int addCStackFunction(const wchar_t* name, KalStackGateway gateway, const wchar_t* library);
KALORIX_API int addCFunction(const wchar_t* name, KalValueGateway gateway, const wchar_t* library);

#ifdef __cplusplus
}
#endif

#endif
