/* trevak_fortran: the registration entry of the gateway to libfarith.
   trevak_fortran(L"fortran_sum") registers kal_fsum on the stack interface
   under the library name "trevak_fortran"; any other name registers nothing.
   Returns 1 whatever the name. */
#include <wchar.h>

#include "addfunction.h"
#include "kalorix_entry.h"
#include "kal_fsum.h"

KALORIX_ENTRY(trevak_fortran);

int trevak_fortran(const wchar_t* name)
{
    if (wcscmp(name, L"fortran_sum") == 0)
    {
        addCStackFunction(L"fortran_sum", kal_fsum, L"trevak_fortran");
    }
    return 1;
}
