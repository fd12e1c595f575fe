/* The stack and value interface headers, as a C gateway includes them. */
#include "addfunction.h"
#include "api_stack.h"
#include "api_value.h"
#include "heap.h"
#include "kalerror.h"

#include "c_headers.h"

/* c_probe(x): x itself, through the stack interface, from C. */
static int probe(char* fname, void* ctx)
{
    KalVar* address = NULL;
    KalErr record;
    double* data = NULL;
    int rows = 0, cols = 0;
    (void)fname;
    record = getVarAddressFromPosition(ctx, 1, &address);
    if (record.iErr) { printError(&record, 0); return 0; }
    record = getMatrixOfDouble(ctx, address, &rows, &cols, &data);
    if (record.iErr) { printError(&record, 0); return 0; }
    record = createMatrixOfDouble(ctx, *getNbInputArgument(ctx) + 1, rows, cols, data);
    if (record.iErr) { printError(&record, 0); return 0; }
    *assignOutputVariable(ctx, 1) = *getNbInputArgument(ctx) + 1;
    return returnArguments(ctx);
}

/* c_probe6(): a new scalar 6, through the value interface, from C. */
static int probe6(KalEnv env, int nin, KalValue** in, int nopt, KalOptions opt, int nout, KalValue** out)
{
    (void)nin; (void)in; (void)nopt; (void)opt; (void)nout;
    out[0] = kalorix_internal_createDouble_safe(env, 6);
    return out[0] == NULL;
}

void register_c_probes(void)
{
    addCStackFunction(L"c_probe", probe, L"tests");
    addCFunction(L"c_probe6", probe6, L"tests");
}
