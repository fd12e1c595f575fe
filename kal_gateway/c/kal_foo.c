/* foo(x, b): x doubled and b negated, for a real matrix x and a boolean
   matrix b of the same size; two outputs, computed here.
   kalorix> [d, n] = foo([1 2; 3 4], [true false; false true])
   d = 2x2 double        n = 2x2 boolean
     2 4                   false true
     6 8                   true false
   Only a stored 1 counts as true: any other value of b negates to true. */
#include <libintl.h>
#include <stdlib.h>

#include "api_stack.h"
#include "kalerror.h"

int kal_foo(char* fname, void* ctx)
{
    KalErr record;
    KalVar* address1 = NULL;
    KalVar* address2 = NULL;
    int rows1 = 0, cols1 = 0;
    int rows2 = 0, cols2 = 0;
    double* elements1 = NULL;
    int* elements2 = NULL;
    double* doubled = NULL;
    int* negated = NULL;
    int count = 0;

    if (!checkInputArgument(ctx, 2, 2)) return 0;
    if (!checkOutputArgument(ctx, 2, 2)) return 0;

    /* input 1 completely before input 2 */
    record = getVarAddressFromPosition(ctx, 1, &address1);
    if (record.iErr) { printError(&record, 0); return 0; }
    if (!isDoubleType(ctx, address1) || isVarComplex(ctx, address1))
    {
        Kalerror(999, gettext("%s: Wrong type for input argument #%d: A real matrix expected.\n"), fname, 1);
        return 0;
    }
    record = getMatrixOfDouble(ctx, address1, &rows1, &cols1, &elements1);
    if (record.iErr) { printError(&record, 0); return 0; }

    record = getVarAddressFromPosition(ctx, 2, &address2);
    if (record.iErr) { printError(&record, 0); return 0; }
    if (!isBooleanType(ctx, address2))
    {
        Kalerror(999, gettext("%s: Wrong type for input argument #%d: A boolean matrix expected.\n"), fname, 2);
        return 0;
    }
    record = getMatrixOfBoolean(ctx, address2, &rows2, &cols2, &elements2);
    if (record.iErr) { printError(&record, 0); return 0; }

    if (rows1 != rows2 || cols1 != cols2)
    {
        Kalerror(999, gettext("%s: Wrong size for input arguments: Same size expected.\n"), fname);
        return 0;
    }

    count = rows1 * cols1; /* both inputs' count; the host holds no value with more than an int counts */
    doubled = malloc(count > 0 ? (size_t)count * sizeof *doubled : 1);
    negated = malloc(count > 0 ? (size_t)count * sizeof *negated : 1);
    if (doubled == NULL || negated == NULL)
    {
        free(doubled);
        free(negated);
        Kalerror(999, gettext("%s: No more memory.\n"), fname);
        return 0;
    }
    for (int k = 0; k < count; ++k)
    {
        doubled[k] = elements1[k] * 2.0;
    }
    for (int k = 0; k < count; ++k)
    {
        negated[k] = elements2[k] == 1 ? 0 : 1;
    }

    record = createMatrixOfDouble(ctx, *getNbInputArgument(ctx) + 1, rows1, cols1, doubled);
    if (!record.iErr) record = createMatrixOfBoolean(ctx, *getNbInputArgument(ctx) + 2, rows2, cols2, negated);
    free(doubled); /* the host copied them */
    free(negated);
    if (record.iErr) { printError(&record, 0); return 0; }
    *assignOutputVariable(ctx, 1) = *getNbInputArgument(ctx) + 1;
    *assignOutputVariable(ctx, 2) = *getNbInputArgument(ctx) + 2;
    returnArguments(ctx);
    return 0;
}
