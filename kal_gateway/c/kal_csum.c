/* c_sum(a, b): the sum of two real scalars, computed by csum.
   kalorix> c_sum(3, 8)
   ans = 11
   Works with the host's scalar operations. */
#include <libintl.h>
#include <stddef.h>

#include "api_stack.h"
#include "carith.h"
#include "kalerror.h"

/* Stops at the first problem and returns 0 there, as it does on success; output 1 is assigned only
   after both operands have been read and added. */
int kal_csum(char* fname, void* ctx)
{
    KalErr record;
    KalVar* address1 = NULL;
    KalVar* address2 = NULL;
    double value1 = 0.0;
    double value2 = 0.0;
    double result = 0.0;

    if (!checkInputArgument(ctx, 2, 2)) return 0;
    if (!checkOutputArgument(ctx, 1, 1)) return 0;

    record = getVarAddressFromPosition(ctx, 1, &address1);
    if (record.iErr) { printError(&record, 0); return 0; }
    record = getVarAddressFromPosition(ctx, 2, &address2);
    if (record.iErr) { printError(&record, 0); return 0; }

    /* Both types are settled before either value is read, so c_sum([1 2], "a") complains of
       argument 2's type, not of argument 1's size. */
    if (!isDoubleType(ctx, address1))
    {
        Kalerror(999, gettext("%s: Wrong type for input argument #%d: A scalar expected.\n"), fname, 1);
        return 0;
    }
    if (!isDoubleType(ctx, address2))
    {
        Kalerror(999, gettext("%s: Wrong type for input argument #%d: A scalar expected.\n"), fname, 2);
        return 0;
    }
    /* Any nonzero return is reported as a wrong size, whatever made the read fail. */
    if (getScalarDouble(ctx, address1, &value1))
    {
        Kalerror(999, gettext("%s: Wrong size for input argument #%d: A scalar expected.\n"), fname, 1);
        return 0;
    }
    if (getScalarDouble(ctx, address2, &value2))
    {
        Kalerror(999, gettext("%s: Wrong size for input argument #%d: A scalar expected.\n"), fname, 2);
        return 0;
    }

    csum(&value1, &value2, &result);

    /* With exactly two inputs let through, the result goes to position 3, just past them. */
    createScalarDouble(ctx, *getNbInputArgument(ctx) + 1, result);
    *assignOutputVariable(ctx, 1) = *getNbInputArgument(ctx) + 1;
    returnArguments(ctx);
    return 0;
}
