/* @NAME@_twice6(x): twice a real scalar, on the value interface.
   kalorix> @NAME@_twice6(21)
   ans = 42 */
#include <libintl.h>
#include <stddef.h>

#include "gateways.h"
#include "kalerror.h"

/* Refuses wrong counts first, then a wrong kind of input, and only then makes the result and hands
   it over in out[0]. Returns 1 once it has reported an error and 0 on success. */
int kal_@NAME@_twice6(KalEnv env, int nin, KalValue** in, int nopt, KalOptions opt, int nout,
                     KalValue** out)
{
    double value = 0.0;
    KalValue* result = NULL;
    (void)nopt; /* no options */
    (void)opt;

    if (nin != 1)
    {
        Kalerror(77, dgettext(@NAME@_DOMAIN, "%s: Wrong number of input argument(s): %d expected.\n"),
                 "@NAME@_twice6", 1);
        return 1;
    }
    if (nout > 1)
    {
        Kalerror(78, dgettext(@NAME@_DOMAIN, "%s: Wrong number of output argument(s): %d expected.\n"),
                 "@NAME@_twice6", 1);
        return 1;
    }
    /* The count check above makes in[0] the one input. Evaluation stops at the first test that
       refuses it, so value is read only from a real double scalar, and a nonzero return from that
       read is refused as well. */
    if (!kalorix_internal_isDouble_safe(env, in[0]) || kalorix_internal_isComplex_safe(env, in[0]) ||
        !kalorix_internal_isScalar_safe(env, in[0]) || kalorix_internal_getDouble_safe(env, in[0], &value))
    {
        Kalerror(999, dgettext(@NAME@_DOMAIN, "%s: Wrong type for input argument #%d: A real scalar expected.\n"),
                 "@NAME@_twice6", 1);
        return 1;
    }

    result = kalorix_internal_createDouble_safe(env, 2.0 * value);
    if (result == NULL)
    {
        Kalerror(999, dgettext(@NAME@_DOMAIN, "%s: No more memory.\n"), "@NAME@_twice6");
        return 1;
    }
    out[0] = result;
    return 0;
}
