/* mybox: a toolbox of one function, twice(x), twice a real scalar.
   kalorix> twice(21)
   ans = 42
   The entry mybox(L"twice") registers kal_twice on the stack interface
   under the library name "mybox"; any other name registers nothing. */
#include <libintl.h>
#include <wchar.h>

#include "addfunction.h"
#include "api_stack.h"
#include "kalorix_entry.h"
#include "kalerror.h"

KALORIX_ENTRY(mybox);
int kal_twice(char* fname, void* ctx);

int kal_twice(char* fname, void* ctx)
{
    KalErr record;
    KalVar* address = NULL;
    double value = 0.0;

    if (!checkInputArgument(ctx, 1, 1)) return 0;
    if (!checkOutputArgument(ctx, 1, 1)) return 0;

    record = getVarAddressFromPosition(ctx, 1, &address);
    if (record.iErr) { printError(&record, 0); return 0; }
    if (!isDoubleType(ctx, address) || getScalarDouble(ctx, address, &value))
    {
        Kalerror(999, gettext("%s: Wrong type for input argument #%d: A scalar expected.\n"), fname, 1);
        return 0;
    }

    createScalarDouble(ctx, *getNbInputArgument(ctx) + 1, 2.0 * value);
    *assignOutputVariable(ctx, 1) = *getNbInputArgument(ctx) + 1;
    returnArguments(ctx);
    return 0;
}

int mybox(const wchar_t* name)
{
    if (wcscmp(name, L"twice") == 0)
    {
        addCStackFunction(L"twice", kal_twice, L"mybox");
    }
    return 1;
}
