// cpp_error(...): fails on every call, to show how an object gateway reports
// an error; the messages are the toolbox's own domain's.
//   kalorix> cpp_error(1)
//   error 999: cerror: Yeah! 1 is a good number of arguments but I prefer fail, sorry.
// Messages print "cerror".
#include <libintl.h>

#include "gateways.hxx"
#include "kalerror.h"

types::Callable::ReturnValue kal_cpp_error(std::vector<types::InternalType*>& in, int /*nout*/,
                                           std::vector<types::InternalType*>& /*out*/)
{
    if (in.size() == 1)
    {
        Kalerror(999, dgettext("toolbox_trevak", "%s: Yeah! %d is a good number of arguments but I prefer fail, sorry.\n"),
                 "cerror", 1);
        return types::Callable::Error;
    }
    Kalerror(999, dgettext("toolbox_trevak", "%s: I'm waiting for only one argument.\n"), "cerror");
    return types::Callable::Error;
}
