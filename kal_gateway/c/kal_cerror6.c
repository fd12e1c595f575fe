/* c_error6(...): always fails, to show how a value gateway reports an error
   (printed name "cerror6"); translated in the toolbox's own domain.
   kalorix> c_error6()
   error 999: cerror6: I'm waiting for only one argument. */
#include <libintl.h>

#include "api_value.h"
#include "kalerror.h"

int kal_cerror6(KalEnv env, int nin, KalValue** in, int nopt, KalOptions opt, int nout, KalValue** out)
{
    (void)env; /* only the input count matters */
    (void)in;
    (void)nopt;
    (void)opt;
    (void)nout;
    (void)out;
    if (nin == 1)
    {
        Kalerror(999, dgettext("toolbox_trevak", "%s: Yeah! %d is a good number of arguments but I prefer fail, sorry.\n"),
                 "cerror6", 1);
        return 1;
    }
    Kalerror(999, dgettext("toolbox_trevak", "%s: I'm waiting for only one argument.\n"), "cerror6");
    return 1;
}
