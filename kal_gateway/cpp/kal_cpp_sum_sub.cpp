// cpp_sum(a, b), cpp_sub(a, b): the sum and the difference a - b of two real
// scalars, computed by csum and csub.
//   kalorix> cpp_sum(2, 3)
//   ans = 5
//   kalorix> cpp_sub(2, 3)
//   ans = -1
// The two gateways differ only in the name they print and the routine.
#include <libintl.h>

#include <memory>

#include "carith.h"
#include "gateways.hxx"
#include "kalerror.h"

namespace
{

using Routine = int (*)(const double* first, const double* second, double* result);

types::Callable::ReturnValue scalarArithmetic(const char* name, Routine routine,
                                              std::vector<types::InternalType*>& in, int nout,
                                              std::vector<types::InternalType*>& out)
{
    if (in.size() != 2)
    {
        Kalerror(77, gettext("%s: Wrong number of input argument(s): %d expected.\n"), name, 2);
        return types::Callable::Error;
    }
    if (nout > 1)
    {
        Kalerror(78, gettext("%s: Wrong number of output argument(s): %d expected."), name, 1);
        return types::Callable::Error;
    }
    if (!in[0]->isDouble())
    {
        Kalerror(999, gettext("%s: Wrong type for input argument #%d: A scalar expected.\n"), name, 1);
        return types::Callable::Error;
    }
    if (!in[1]->isDouble())
    {
        Kalerror(999, gettext("%s: Wrong type for input argument #%d: A scalar expected.\n"), name, 2);
        return types::Callable::Error;
    }
    auto* first = static_cast<types::Double*>(in[0]);
    auto* second = static_cast<types::Double*>(in[1]);
    if (first->getSize() != 1)
    {
        Kalerror(999, gettext("%s: Wrong size for input argument #%d: A scalar expected.\n"), name, 1);
        return types::Callable::Error;
    }
    if (second->getSize() != 1)
    {
        Kalerror(999, gettext("%s: Wrong size for input argument #%d: A scalar expected.\n"), name, 2);
        return types::Callable::Error;
    }

    auto result = std::make_unique<types::Double>(1, 1, false, false);
    routine(first->get(), second->get(), result->get());  // real parts only
    out.push_back(result.get());
    result.release();  // the host's from here on
    return types::Callable::OK;
}

}  // namespace

types::Callable::ReturnValue kal_cpp_sum(std::vector<types::InternalType*>& in, int nout,
                                         std::vector<types::InternalType*>& out)
{
    return scalarArithmetic("cpp_sum", csum, in, nout, out);
}

types::Callable::ReturnValue kal_cpp_sub(std::vector<types::InternalType*>& in, int nout,
                                         std::vector<types::InternalType*>& out)
{
    return scalarArithmetic("cpp_sub", csub, in, nout, out);
}
