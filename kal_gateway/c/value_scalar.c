/* The value-interface scalar operation behind c_sum6 and c_sub6: checks two
   real scalar inputs, applies the operation, hands back one new scalar.
   A double matrix of other than one element gets the type message. */
#include <libintl.h>
#include <stddef.h>

#include "kalerror.h"
#include "value_scalar.h"

int value_scalar_operation(const char* name, ScalarOperation operation, KalEnv env, int nin, KalValue** in,
                           KalValue** out)
{
    double operands[2] = {0.0, 0.0};
    double answer = 0.0;
    KalValue* result = NULL;

    if (nin != 2)
    {
        Kalerror(77, gettext("%s: Wrong number of input argument(s): %d expected.\n"), name, 2);
        return 1;
    }
    for (int k = 0; k < 2; ++k) /* both types before any value */
    {
        if (!kalorix_internal_isDouble_safe(env, in[k]) || !kalorix_internal_isScalar_safe(env, in[k]))
        {
            Kalerror(999, gettext("%s: Wrong type for input argument #%d: A scalar expected.\n"), name, k + 1);
            return 1;
        }
    }
    for (int k = 0; k < 2; ++k)
    {
        if (kalorix_internal_getDouble_safe(env, in[k], &operands[k]) != KAL_STATUS_OK)
        {
            Kalerror(999, gettext("%s: Unable to read input argument #%d.\n"), name, k + 1);
            return 1;
        }
    }

    operation(&operands[0], &operands[1], &answer);

    result = kalorix_internal_createDouble_safe(env, answer);
    if (result == NULL)
    {
        Kalerror(999, gettext("%s: No more memory.\n"), name);
        return 1;
    }
    out[0] = result;
    return 0;
}
