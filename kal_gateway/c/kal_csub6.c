/* c_sub6(a, b): the difference a - b of two real scalars on the value interface,
   computed by csub; messages print "csub6".
   kalorix> c_sub6(2, 3)
   ans = -1 */
#include "carith.h"
#include "value_scalar.h"

int kal_csub6(KalEnv env, int nin, KalValue** in, int nopt, KalOptions opt, int nout, KalValue** out)
{
    (void)nopt; /* options and the output count play no part: one result */
    (void)opt;
    (void)nout;
    return value_scalar_operation("csub6", csub, env, nin, in, out);
}
