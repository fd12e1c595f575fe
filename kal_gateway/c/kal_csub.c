/* c_sub(a, b): the difference a - b of two real scalars, computed by csub.
   kalorix> c_sub(3, 8)
   ans = -5
   Works with the host's general matrix operations and checks the size itself. */
#include <libintl.h>
#include <stddef.h>

#include "api_stack.h"
#include "carith.h"
#include "kalerror.h"

/* Gathers both operands in stages, each finished for both arguments before the next begins:
   addresses, types, elements, sizes. A failure at any stage leaves with 0, the same value success
   returns, so the return value does not tell the two apart; only the path through every stage
   assigns output 1. */
int kal_csub(char* fname, void* ctx)
{
    KalErr record;
    KalVar* address1 = NULL;
    KalVar* address2 = NULL;
    int type1 = 0;
    int type2 = 0;
    int rows1 = 0, cols1 = 0;
    int rows2 = 0, cols2 = 0;
    double* elements1 = NULL;
    double* elements2 = NULL;
    double result = 0.0;
    int rows = 0, cols = 0;

    if (!checkInputArgument(ctx, 2, 2)) return 0;
    if (!checkOutputArgument(ctx, 1, 1)) return 0;

    record = getVarAddressFromPosition(ctx, 1, &address1);
    if (record.iErr) { printError(&record, 0); return 0; }
    record = getVarAddressFromPosition(ctx, 2, &address2);
    if (record.iErr) { printError(&record, 0); return 0; }

    record = getVarType(ctx, address1, &type1);
    if (record.iErr) { printError(&record, 0); return 0; }
    /* getMatrixOfDouble is called only once both inputs are known to hold doubles. */
    if (type1 != KAL_TYPE_DOUBLE)
    {
        Kalerror(999, gettext("%s: Wrong type for input argument #%d: A scalar expected.\n"), fname, 1);
        return 0;
    }
    record = getVarType(ctx, address2, &type2);
    if (record.iErr) { printError(&record, 0); return 0; }
    if (type2 != KAL_TYPE_DOUBLE)
    {
        Kalerror(999, gettext("%s: Wrong type for input argument #%d: A scalar expected.\n"), fname, 2);
        return 0;
    }

    record = getMatrixOfDouble(ctx, address1, &rows1, &cols1, &elements1);
    if (record.iErr) { printError(&record, 0); return 0; }
    record = getMatrixOfDouble(ctx, address2, &rows2, &cols2, &elements2);
    if (record.iErr) { printError(&record, 0); return 0; }

    /* This test guards the element reads further down: an empty 0x0 input has no element 0, and a
       1x2 input would silently lose its second value. */
    if (rows1 != 1 || cols1 != 1)
    {
        Kalerror(999, gettext("%s: Wrong size for input argument #%d: A scalar expected.\n"), fname, 1);
        return 0;
    }
    if (rows2 != 1 || cols2 != 1)
    {
        Kalerror(999, gettext("%s: Wrong size for input argument #%d: A scalar expected.\n"), fname, 2);
        return 0;
    }

    /* Inputs 3 and 8 leave 3 - 8 = -5 in result. */
    csub(&elements1[0], &elements2[0], &result);

    /* The lone double is handed over as a 1x1 matrix at position 3, since the inputs take 1 and 2. */
    rows = 1;
    cols = 1;
    /* A failed creation is the host's to report: output 1 then names a
       position that holds nothing. */
    createMatrixOfDouble(ctx, *getNbInputArgument(ctx) + 1, rows, cols, &result);
    *assignOutputVariable(ctx, 1) = *getNbInputArgument(ctx) + 1;
    returnArguments(ctx);
    return 0;
}
