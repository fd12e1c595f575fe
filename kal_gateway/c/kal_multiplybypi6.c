/* c_multiplybypi6(x): every element of a two-dimensional matrix of doubles
   times pi, computed by multiplybypi, on the value interface; messages print
   "multiplybypi6". The result is real even for a complex x (its real parts).
   kalorix> c_multiplybypi6([1 2])
   ans = 1x2 double
     3.141592653589793 6.283185307179586 */
#include <libintl.h>
#include <stddef.h>

#include "api_value.h"
#include "carith.h"
#include "kalerror.h"

int kal_multiplybypi6(KalEnv env, int nin, KalValue** in, int nopt, KalOptions opt, int nout, KalValue** out)
{
    const char* name = "multiplybypi6";
    int rows = 0, cols = 0;
    int count = 0;
    double* input = NULL;
    double* products = NULL;
    KalValue* result = NULL;

    (void)nopt; /* options and the output count play no part: one result */
    (void)opt;
    (void)nout;

    if (nin != 1)
    {
        Kalerror(77, gettext("%s: Wrong number of input argument(s): %d expected.\n"), name, 1);
        return 1;
    }
    if (!kalorix_internal_isDouble_safe(env, in[0]) || !kalorix_internal_isMatrix2d_safe(env, in[0]))
    {
        /* deliberately untranslated */
        Kalerror(999, "%s: Wrong type for input argument #%d: A double matrix expected.\n", name, 1);
        return 1;
    }
    count = kalorix_internal_getDim2d_safe(env, in[0], &rows, &cols);
    if (count < 0)
    {
        Kalerror(999, gettext("%s: Unable to read input argument #%d.\n"), name, 1);
        return 1;
    }
    result = kalorix_internal_createDoubleMatrix2d_safe(env, rows, cols, 0);
    if (result == NULL)
    {
        Kalerror(999, gettext("%s: No more memory.\n"), name);
        return 1;
    }
    if (kalorix_internal_getDoubleArray_safe(env, in[0], &input) != KAL_STATUS_OK)
    {
        Kalerror(999, gettext("%s: Unable to read input argument #%d.\n"), name, 1);
        return 1;
    }
    if (kalorix_internal_getDoubleArray_safe(env, result, &products) != KAL_STATUS_OK)
    {
        Kalerror(999, gettext("%s: No more memory.\n"), name);
        return 1;
    }

    for (int k = 0; k < count; ++k)
    {
        products[k] = multiplybypi(input[k]);
    }
    out[0] = result;
    return 0;
}
