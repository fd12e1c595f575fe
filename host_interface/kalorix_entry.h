/* A gateway library's registration entry: the host calls it by the library's
   own name (libNAME.so has the entry NAME), once for each function it wants,
   with that function's name. The entry registers that one function, through
   addfunction.h or the object interface, and no other; a name it does not
   know registers nothing. The host does not examine what it returns.

   Declare the entry with KALORIX_ENTRY(NAME); before defining it:
       KALORIX_ENTRY(mybox);
       int mybox(const wchar_t* name) { ... return 1; }
   The declaration makes NAME visible to the host and, in C++, gives it C
   linkage, so that the host finds it under its plain name. */
#ifndef KALORIX_ENTRY_H
#define KALORIX_ENTRY_H

#include <wchar.h>

#include "kalorix_export.h"
#include "kalorix_version.h"

#ifdef __cplusplus
#define KALORIX_ENTRY(name) extern "C" KALORIX_API int name(const wchar_t* function)
#else
#define KALORIX_ENTRY(name) KALORIX_API int name(const wchar_t* function)
#endif

#endif
