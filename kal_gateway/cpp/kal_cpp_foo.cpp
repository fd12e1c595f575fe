// [d, n] = cpp_foo(x, b): d is the double array x doubled, n the boolean
// array b negated; each keeps all the dimensions of its own input.
//   kalorix> [d, n] = cpp_foo([1 2; 3 4], [true false])
//   d = 2x2 double
//     2 4
//     6 8
//   n = 1x2 boolean
//     false true
// Messages print "cppfoo".
#include <libintl.h>

#include <memory>

#include "gateways.hxx"
#include "kalerror.h"

types::Callable::ReturnValue kal_cpp_foo(std::vector<types::InternalType*>& in, int nout,
                                         std::vector<types::InternalType*>& out)
{
    const char* name = "cppfoo";

    if (in.size() != 2)
    {
        Kalerror(77, gettext("%s: Wrong number of input argument(s): %d expected.\n"), name, 2);
        return types::Callable::Error;
    }
    if (nout != 2)
    {
        Kalerror(78, gettext("%s: Wrong number of output argument(s): %d expected."), name, 2);
        return types::Callable::Error;
    }
    if (!in[0]->isDouble())
    {
        Kalerror(999, gettext("%s: Wrong type for input argument #%d: A real matrix expected.\n"), name, 1);
        return types::Callable::Error;
    }
    if (!in[1]->isBool())
    {
        Kalerror(999, gettext("%s: Wrong type for input argument #%d: A boolean matrix expected.\n"), name, 2);
        return types::Callable::Error;
    }
    auto* numbers = static_cast<types::Double*>(in[0]);
    auto* flags = static_cast<types::Bool*>(in[1]);

    auto doubled = std::make_unique<types::Double>(numbers->getDims(), numbers->getDimsArray(), false, false);
    for (int i = 0; i < numbers->getSize(); ++i)
    {
        doubled->set(i, numbers->get(i) * 2.0);  // real parts only
    }
    auto negated = std::make_unique<types::Bool>(flags->getDims(), flags->getDimsArray());
    for (int i = 0; i < flags->getSize(); ++i)
    {
        negated->set(i, flags->get(i) == 0 ? 1 : 0);
    }
    out.push_back(doubled.get());
    doubled.release();  // the host's from here on
    out.push_back(negated.get());
    negated.release();
    return types::Callable::OK;
}
