/* The gateways of @NAME@, for its registration entry. */
#ifndef @NAME@_GATEWAYS_H
#define @NAME@_GATEWAYS_H

#include "api_value.h"

/* The domain of the toolbox's messages, which its catalogue translates. */
#define @NAME@_DOMAIN "@NAME@"

#ifdef __cplusplus
#include <vector>

#include "function.hxx"

types::Callable::ReturnValue kal_@NAME@_cpp_twice(std::vector<types::InternalType*>& in, int nout,
                                                  std::vector<types::InternalType*>& out);

extern "C" {
#endif

int kal_@NAME@_twice(char* fname, void* ctx);
int kal_@NAME@_twice6(KalEnv env, int nin, KalValue** in, int nopt, KalOptions opt, int nout,
                     KalValue** out);

#ifdef __cplusplus
}
#endif

#endif
