/* What c_sum6 and c_sub6 share: two real scalars in, one new scalar out. */
#ifndef TREVAK_C_VALUE_SCALAR_H
#define TREVAK_C_VALUE_SCALAR_H

#include "api_value.h"

typedef int (*ScalarOperation)(const double* first, const double* second, double* result);

/* A value gateway's body; name is the one its messages print. */
int value_scalar_operation(const char* name, ScalarOperation operation, KalEnv env, int nin, KalValue** in,
                           KalValue** out);

#endif
