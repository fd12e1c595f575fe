/* @NAME@_twice(x): twice a real scalar, on the stack interface.
   kalorix> @NAME@_twice(21)
   ans = 42 */
#include <libintl.h>
#include <stddef.h>

#include "api_stack.h"
#include "gateways.h"
#include "kalerror.h"

/* Checks the counts, reads the input at position 1 and makes twice its value a new variable, which
   output 1 is then pointed at. Every path returns 0, failures included, so the return value does
   not tell them apart. */
int kal_@NAME@_twice(char* fname, void* ctx)
{
    KalErr record;
    KalVar* address = NULL;
    double value = 0.0;

    if (!checkInputArgument(ctx, 1, 1)) return 0;
    if (!checkOutputArgument(ctx, 1, 1)) return 0;

    record = getVarAddressFromPosition(ctx, 1, &address);
    if (record.iErr) { printError(&record, 0); return 0; }
    if (!isDoubleType(ctx, address) || isVarComplex(ctx, address) || getScalarDouble(ctx, address, &value))
    {
        Kalerror(999, dgettext(@NAME@_DOMAIN, "%s: Wrong type for input argument #%d: A real scalar expected.\n"),
                 fname, 1);
        return 0;
    }

    /* The new variable takes the first position past the inputs: with one input that is 2. Output
       1 must name this same position below. */
    if (createScalarDouble(ctx, *getNbInputArgument(ctx) + 1, 2.0 * value))
    {
        Kalerror(999, dgettext(@NAME@_DOMAIN, "%s: No more memory.\n"), fname);
        return 0;
    }
    *assignOutputVariable(ctx, 1) = *getNbInputArgument(ctx) + 1;
    returnArguments(ctx);
    return 0;
}
