/* c_multiplybypi(x): every element of a two-dimensional matrix of doubles
   times pi, computed by multiplybypi one element at a time; the result has
   the rows and columns of x. The host's read refuses more than two
   dimensions, and a complex x gives the products of its real parts.
   kalorix> c_multiplybypi([1 2])
   ans = 1x2 double
     3.141592653589793 6.283185307179586 */
#include <libintl.h>
#include <stdlib.h>

#include "api_stack.h"
#include "carith.h"
#include "kalerror.h"

int kal_multiplybypi(char* fname, void* ctx)
{
    KalErr record;
    KalVar* address = NULL;
    int type = 0;
    int rows = 0, cols = 0;
    double* elements = NULL;
    double* products = NULL;
    int count = 0;

    if (!checkInputArgument(ctx, 1, 1)) return 0;
    if (!checkOutputArgument(ctx, 1, 1)) return 0;

    record = getVarAddressFromPosition(ctx, 1, &address);
    if (record.iErr) { printError(&record, 0); return 0; }
    record = getVarType(ctx, address, &type);
    if (record.iErr) { printError(&record, 0); return 0; }
    if (type != KAL_TYPE_DOUBLE)
    {
        /* deliberately untranslated */
        Kalerror(999, "%s: Wrong type for input argument #%d: A matrix expected.\n", fname, 1);
        return 0;
    }
    record = getMatrixOfDouble(ctx, address, &rows, &cols, &elements);
    if (record.iErr) { printError(&record, 0); return 0; }

    count = rows * cols; /* the host holds no value with more elements than an int counts */
    products = malloc(count > 0 ? (size_t)count * sizeof *products : 1);
    if (products == NULL)
    {
        Kalerror(999, gettext("%s: No more memory.\n"), fname);
        return 0;
    }
    for (int k = 0; k < count; ++k)
    {
        products[k] = multiplybypi(elements[k]);
    }

    record = createMatrixOfDouble(ctx, *getNbInputArgument(ctx) + 1, rows, cols, products);
    free(products); /* the host copied them */
    if (record.iErr) { printError(&record, 0); return 0; }
    *assignOutputVariable(ctx, 1) = *getNbInputArgument(ctx) + 1;
    returnArguments(ctx);
    return 0;
}
