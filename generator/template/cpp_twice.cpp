// @NAME@_cpp_twice(x): twice every element of a real matrix of doubles, of
// any shape, on the object interface.
//   kalorix> @NAME@_cpp_twice([1 2; 3 4])
//   ans = 2x2 double
//     2 4
//     6 8
#include <libintl.h>

#include <memory>

#include "gateways.h"
#include "kalerror.h"
#include "types.hxx"

types::Callable::ReturnValue kal_@NAME@_cpp_twice(std::vector<types::InternalType*>& in, int nout,
                                                  std::vector<types::InternalType*>& out)
{
    if (in.size() != 1)
    {
        Kalerror(77, dgettext(@NAME@_DOMAIN, "%s: Wrong number of input argument(s): %d expected.\n"),
                 "@NAME@_cpp_twice", 1);
        return types::Callable::Error;
    }
    if (nout > 1)
    {
        Kalerror(78, dgettext(@NAME@_DOMAIN, "%s: Wrong number of output argument(s): %d expected.\n"),
                 "@NAME@_cpp_twice", 1);
        return types::Callable::Error;
    }
    if (!in[0]->isDouble() || static_cast<types::Double*>(in[0])->isComplex())
    {
        Kalerror(999, dgettext(@NAME@_DOMAIN, "%s: Wrong type for input argument #%d: A real matrix expected.\n"),
                 "@NAME@_cpp_twice", 1);
        return types::Callable::Error;
    }
    auto* x = static_cast<types::Double*>(in[0]);

    // Owned here until the host takes it: a throw on the way frees it.
    auto result = std::make_unique<types::Double>(x->getDims(), x->getDimsArray(), false, false);
    for (int k = 0; k < x->getSize(); ++k)
    {
        result->set(k, 2.0 * x->get(k));
    }
    out.push_back(result.get());
    result.release();  // the host's from here on
    return types::Callable::OK;
}
