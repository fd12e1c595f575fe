// The gateways of trevak_cpp, for its registration table.
#ifndef TREVAK_CPP_GATEWAYS_HXX
#define TREVAK_CPP_GATEWAYS_HXX

#include <vector>

#include "function.hxx"
#include "types.hxx"

// stack interface, exported
extern "C" int kal_cpp_find(char* fname, void* ctx);

// object interface, reached only through the registry
types::Callable::ReturnValue kal_cpp_error(std::vector<types::InternalType*>& in, int nout,
                                           std::vector<types::InternalType*>& out);
// Demands exactly two outputs, where the arithmetic gateways below refuse more than one; the
// inputs may differ in shape, since each output follows its own input.
types::Callable::ReturnValue kal_cpp_foo(std::vector<types::InternalType*>& in, int nout,
                                         std::vector<types::InternalType*>& out);
// Shares one body with kal_cpp_sub, which accepts nout 0 or 1.
types::Callable::ReturnValue kal_cpp_sum(std::vector<types::InternalType*>& in, int nout,
                                         std::vector<types::InternalType*>& out);
// Operand order matters: the result is in[0] - in[1].
types::Callable::ReturnValue kal_cpp_sub(std::vector<types::InternalType*>& in, int nout,
                                         std::vector<types::InternalType*>& out);
// Adds to out only on success; an empty double array gives an empty result.
types::Callable::ReturnValue kal_cpp_multiplybypi(std::vector<types::InternalType*>& in, int nout,
                                                  std::vector<types::InternalType*>& out);

#endif
