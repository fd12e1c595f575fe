/* The gateways of trevak_c, for its registration table. */
#ifndef TREVAK_C_GATEWAYS_H
#define TREVAK_C_GATEWAYS_H

#include "api_stack.h"
#include "api_value.h"

/* stack interface */
int kal_csum(char* fname, void* ctx);
int kal_csub(char* fname, void* ctx);
int kal_multiplybypi(char* fname, void* ctx);
int kal_foo(char* fname, void* ctx);
/* Returns 0 on both paths, so only the Kalerror call marks the failure; the count picks the
   message, which opens with fname. */
int kal_cerror(char* fname, void* ctx);

/* value interface */
int kal_csum6(KalEnv env, int nin, KalValue** in, int nopt, KalOptions opt, int nout, KalValue** out);
int kal_csub6(KalEnv env, int nin, KalValue** in, int nopt, KalOptions opt, int nout, KalValue** out);
int kal_multiplybypi6(KalEnv env, int nin, KalValue** in, int nopt, KalOptions opt, int nout, KalValue** out);
int kal_foo6(KalEnv env, int nin, KalValue** in, int nopt, KalOptions opt, int nout, KalValue** out);
/* Unlike kal_cerror it returns 1 after Kalerror, and it stores nothing in out; nin of 0 or 2 gives
   the "waiting" message. */
int kal_cerror6(KalEnv env, int nin, KalValue** in, int nopt, KalOptions opt, int nout, KalValue** out);

#endif
