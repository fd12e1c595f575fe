// cpp_multiplybypi(x): every element of a double array of any shape times pi,
// computed by multiplybypi; the result keeps all of x's dimensions.
//   kalorix> cpp_multiplybypi([1 2 0])
//   ans = 1x3 double
//     3.141592653589793 6.283185307179586 0
// Messages print "cppmultiplybypi".
#include <libintl.h>

#include <memory>

#include "carith.h"
#include "gateways.hxx"
#include "kalerror.h"

types::Callable::ReturnValue kal_cpp_multiplybypi(std::vector<types::InternalType*>& in, int nout,
                                                  std::vector<types::InternalType*>& out)
{
    const char* name = "cppmultiplybypi";

    if (in.size() != 1)
    {
        Kalerror(77, gettext("%s: Wrong number of input argument(s): %d expected.\n"), name, 1);
        return types::Callable::Error;
    }
    if (nout > 1)
    {
        Kalerror(78, gettext("%s: Wrong number of output argument(s): %d expected."), name, 1);
        return types::Callable::Error;
    }
    if (!in[0]->isDouble())
    {
        Kalerror(999, gettext("%s: Wrong type for input argument #%d: A matrix expected.\n"), name, 1);
        return types::Callable::Error;
    }
    auto* input = static_cast<types::Double*>(in[0]);

    auto product = std::make_unique<types::Double>(input->getDims(), input->getDimsArray(), false, false);
    for (int i = 0; i < input->getSize(); ++i)
    {
        product->set(i, multiplybypi(input->get(i)));  // real parts only
    }
    out.push_back(product.get());
    product.release();  // the host's from here on
    return types::Callable::OK;
}
