/* trevak_c: the registration entry of the C gateways.
   The host calls trevak_c(L"c_sum") and the like; a name in the table is
   registered on its interface under the library name "trevak_c", any other
   name registers nothing. Returns 1 whatever the name. */
#include <wchar.h>

#include "addfunction.h"
#include "kalorix_entry.h"
#include "gateways.h"

KALORIX_ENTRY(trevak_c);

static const wchar_t library[] = L"trevak_c";

static const struct
{
    const wchar_t* name;
    KalStackGateway stack; /* exactly one of stack, value is set */
    KalValueGateway value;
} table[] = {
    {L"c_sum", kal_csum, NULL},
    {L"c_sub", kal_csub, NULL},
    {L"c_multiplybypi", kal_multiplybypi, NULL},
    {L"foo", kal_foo, NULL},
    {L"c_error", kal_cerror, NULL},
    {L"c_sum6", NULL, kal_csum6},
    {L"c_sub6", NULL, kal_csub6},
    {L"c_multiplybypi6", NULL, kal_multiplybypi6},
    {L"foo6", NULL, kal_foo6},
    {L"c_error6", NULL, kal_cerror6},
};

int trevak_c(const wchar_t* name)
{
    for (size_t row = 0; row < sizeof table / sizeof table[0]; ++row)
    {
        if (wcscmp(name, table[row].name) != 0)
        {
            continue;
        }
        if (table[row].stack != NULL)
        {
            addCStackFunction(table[row].name, table[row].stack, library);
        }
        else
        {
            addCFunction(table[row].name, table[row].value, library);
        }
    }
    return 1;
}
