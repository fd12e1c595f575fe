/* fortran_sum(a, b): the sum of two real scalars, computed by the
   by-reference routine fsum_ of libfarith.
   kalorix> fortran_sum(2, 3)
   ans = 5
   Works with the host's general matrix operations and checks the size itself. */
#include <libintl.h>
#include <stddef.h>

#include "api_stack.h"
#include "farith.h"
#include "kal_fsum.h"
#include "kalerror.h"

/* Takes two arguments through the host's stack interface in stages: counts, addresses, types,
   data, then sizes, and after these calls fsum_ and creates the 1x1 result. The order matters, as
   types and data are read through the addresses fetched first. A failed stage returns 0 before the
   output is assigned, and success returns 0 too, so the return value does not tell them apart. */
int kal_fsum(char* fname, void* ctx)
{
    KalErr record;
    KalVar* address1 = NULL;
    KalVar* address2 = NULL;
    int type1 = 0;
    int type2 = 0;
    int rows1 = 0, cols1 = 0;
    int rows2 = 0, cols2 = 0;
    double* data1 = NULL;
    double* data2 = NULL;
    double sum = 0.0;
    int rows = 0, cols = 0;

    if (!checkInputArgument(ctx, 2, 2)) return 0;
    if (!checkOutputArgument(ctx, 1, 1)) return 0;

    record = getVarAddressFromPosition(ctx, 1, &address1);
    if (record.iErr) { printError(&record, 0); return 0; }
    record = getVarAddressFromPosition(ctx, 2, &address2);
    if (record.iErr) { printError(&record, 0); return 0; }

    record = getVarType(ctx, address1, &type1);
    if (record.iErr) { printError(&record, 0); return 0; }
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

    record = getMatrixOfDouble(ctx, address1, &rows1, &cols1, &data1);
    if (record.iErr) { printError(&record, 0); return 0; }
    record = getMatrixOfDouble(ctx, address2, &rows2, &cols2, &data2);
    if (record.iErr) { printError(&record, 0); return 0; }

    /* This test and the next stop an empty matrix as well as a 1x2 one, so element 0 exists in
       both arrays when fsum_ reads it unchecked. */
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

    fsum_(&data1[0], &data2[0], &sum);

    rows = 1;
    cols = 1;
    /* The result goes to the position after the inputs: with two inputs, position 3. Output 1 is
       then set to the same position, so the two expressions must stay equal. */
    record = createMatrixOfDouble(ctx, *getNbInputArgument(ctx) + 1, rows, cols, &sum);
    if (record.iErr) { printError(&record, 0); return 0; }
    *assignOutputVariable(ctx, 1) = *getNbInputArgument(ctx) + 1;
    return 0;
}
