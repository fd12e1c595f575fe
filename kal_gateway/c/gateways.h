/* The gateways of trevak_c, for its registration table. */
#ifndef TREVAK_C_GATEWAYS_H
#define TREVAK_C_GATEWAYS_H

#include "api_stack.h"
#include "api_value.h"

/* stack interface */
int kal_csum(char* fname, void* ctx);
int kal_csub(char* fname, void* ctx);

#endif
