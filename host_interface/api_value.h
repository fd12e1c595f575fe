/* The host's value interface: a gateway gets its inputs as handles and gives
   its results by storing new handles in the outputs array, from element 0.
   The outputs array has one element per output asked for, at least one. */
#ifndef KALORIX_API_VALUE_H
#define KALORIX_API_VALUE_H

#include "kalorix_export.h"
#include "kalorix_version.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void* KalEnv;
typedef void* KalOptions;
typedef struct KalValue KalValue;

typedef int (*KalValueGateway)(KalEnv env, int nin, KalValue** in, int nopt, KalOptions opt, int nout,
                               KalValue** out);

/* Status of the getters. */
enum
{
    KAL_STATUS_OK = 0,
    KAL_STATUS_ERROR = 1
};

/* Predicates: non-zero for true. isComplex answers 1 for a complex value. */
KALORIX_API int kalorix_internal_isDouble_safe(KalEnv env, KalValue* value);
KALORIX_API int kalorix_internal_isBoolean_safe(KalEnv env, KalValue* value);
KALORIX_API int kalorix_internal_isScalar_safe(KalEnv env, KalValue* value);
KALORIX_API int kalorix_internal_isMatrix2d_safe(KalEnv env, KalValue* value);
KALORIX_API int kalorix_internal_isComplex_safe(KalEnv env, KalValue* value);

/* Getters return KAL_STATUS_OK, or KAL_STATUS_ERROR with nothing stored. */
KALORIX_API int kalorix_internal_getDouble_safe(KalEnv env, KalValue* value, double* result);
/* The element count, or -1 with nothing stored. */
KALORIX_API int kalorix_internal_getDim2d_safe(KalEnv env, KalValue* value, int* rows, int* cols);
/* The data of an input is only read; that of a value this call created may
   be written. */
KALORIX_API int kalorix_internal_getDoubleArray_safe(KalEnv env, KalValue* value, double** data);
KALORIX_API int kalorix_internal_getBooleanArray_safe(KalEnv env, KalValue* value, int** data);

/* Creation: a new value of this call, or null when it cannot be made. Values
   the gateway does not hand back are released when the call ends. */
KALORIX_API KalValue* kalorix_internal_createDouble_safe(KalEnv env, double value);
KALORIX_API KalValue* kalorix_internal_createDoubleMatrix2d_safe(KalEnv env, int rows, int cols, int complex);
KALORIX_API KalValue* kalorix_internal_createBooleanMatrix2d_safe(KalEnv env, int rows, int cols);

#ifdef __cplusplus
}
#endif

#endif
