/* foo6(x, b): x doubled and b negated, for a real two-dimensional matrix x
   and a boolean matrix b of the same size, on the value interface; messages
   print "foo6". Asked for one output, it gives the doubled matrix alone.
   kalorix> [d, n] = foo6([1 2], [true false])
   d = 1x2 double
     2 4
   n = 1x2 boolean
     false true
   Only a stored 1 counts as true: any other value of b negates to true. */
#include <libintl.h>
#include <stddef.h>

#include "api_value.h"
#include "kalerror.h"

int kal_foo6(KalEnv env, int nin, KalValue** in, int nopt, KalOptions opt, int nout, KalValue** out)
{
    const char* name = "foo6";
    const int both = nout >= 2; /* the outputs array has room for output 2 only then */
    int rows1 = 0, cols1 = 0;
    int rows2 = 0, cols2 = 0;
    int count1 = 0, count2 = 0;
    double* data1 = NULL;
    int* data2 = NULL;
    double* doubled = NULL;
    int* negated = NULL;
    KalValue* result1 = NULL;
    KalValue* result2 = NULL;

    (void)nopt; /* options play no part */
    (void)opt;

    if (nin != 2)
    {
        Kalerror(77, gettext("%s: Wrong number of input argument(s): %d expected.\n"), name, 2);
        return 1;
    }
    if (!kalorix_internal_isDouble_safe(env, in[0]) || !kalorix_internal_isMatrix2d_safe(env, in[0])
        || kalorix_internal_isComplex_safe(env, in[0]) == 1)
    {
        Kalerror(999, gettext("%s: Wrong type for input argument #%d: A real matrix expected.\n"), name, 1);
        return 1;
    }
    if (!kalorix_internal_isBoolean_safe(env, in[1]) || !kalorix_internal_isMatrix2d_safe(env, in[1]))
    {
        Kalerror(999, gettext("%s: Wrong type for input argument #%d: A boolean matrix expected.\n"), name, 2);
        return 1;
    }
    count1 = kalorix_internal_getDim2d_safe(env, in[0], &rows1, &cols1);
    if (count1 < 0)
    {
        Kalerror(999, gettext("%s: Unable to read input argument #%d.\n"), name, 1);
        return 1;
    }
    count2 = kalorix_internal_getDim2d_safe(env, in[1], &rows2, &cols2);
    if (count2 < 0)
    {
        Kalerror(999, gettext("%s: Unable to read input argument #%d.\n"), name, 2);
        return 1;
    }
    if (rows1 != rows2 || cols1 != cols2) /* a 2x3 and a 3x2 differ */
    {
        Kalerror(999, gettext("%s: Wrong size for input arguments: Same size expected.\n"), name);
        return 1;
    }
    if (kalorix_internal_getDoubleArray_safe(env, in[0], &data1) != KAL_STATUS_OK)
    {
        Kalerror(999, gettext("%s: Unable to read input argument #%d.\n"), name, 1);
        return 1;
    }
    if (kalorix_internal_getBooleanArray_safe(env, in[1], &data2) != KAL_STATUS_OK)
    {
        Kalerror(999, gettext("%s: Unable to read input argument #%d.\n"), name, 2);
        return 1;
    }

    result1 = kalorix_internal_createDoubleMatrix2d_safe(env, rows1, cols1, 0);
    if (result1 == NULL)
    {
        Kalerror(999, gettext("%s: No more memory.\n"), name);
        return 1;
    }
    result2 = both ? kalorix_internal_createBooleanMatrix2d_safe(env, rows2, cols2) : NULL;
    if (both && result2 == NULL)
    {
        Kalerror(999, gettext("%s: No more memory.\n"), name);
        return 1;
    }
    if (kalorix_internal_getDoubleArray_safe(env, result1, &doubled) != KAL_STATUS_OK)
    {
        Kalerror(999, gettext("%s: No more memory.\n"), name);
        return 1;
    }
    if (both && kalorix_internal_getBooleanArray_safe(env, result2, &negated) != KAL_STATUS_OK)
    {
        Kalerror(999, gettext("%s: No more memory.\n"), name);
        return 1;
    }

    for (int k = 0; k < count1; ++k)
    {
        doubled[k] = data1[k] * 2.0;
    }
    for (int k = 0; both && k < count2; ++k)
    {
        negated[k] = data2[k] == 1 ? 0 : 1;
    }
    out[0] = result1;
    if (both) out[1] = result2;
    return 0;
}
