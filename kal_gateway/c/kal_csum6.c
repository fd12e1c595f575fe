/* c_sum6(a, b): the sum a + b of two real scalars on the value interface,
   computed by csum; messages print "csum6".
   kalorix> c_sum6(2, 3)
   ans = 5 */
#include "carith.h"
#include "value_scalar.h"

int kal_csum6(KalEnv env, int nin, KalValue** in, int nopt, KalOptions opt, int nout, KalValue** out)
{
    (void)nopt; /* options and the output count play no part: one result */
    (void)opt;
    (void)nout;
    return value_scalar_operation("csum6", csum, env, nin, in, out);
}
