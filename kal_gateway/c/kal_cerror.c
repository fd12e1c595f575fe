/* c_error(...): always fails, to show how a stack gateway reports an error;
   the message is translated in the toolbox's own domain.
   kalorix> c_error(1)
   error 999: c_error: Yeah! 1 is a good number of arguments but I prefer fail, sorry. */
#include <libintl.h>

#include "api_stack.h"
#include "kalerror.h"

int kal_cerror(char* fname, void* ctx)
{
    if (*getNbInputArgument(ctx) == 1)
    {
        Kalerror(999, dgettext("toolbox_trevak", "%s: Yeah! %d is a good number of arguments but I prefer fail, sorry.\n"),
                 fname, 1);
        return 0;
    }
    Kalerror(999, dgettext("toolbox_trevak", "%s: I'm waiting for only one argument.\n"), fname);
    return 0;
}
