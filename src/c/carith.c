/* libcarith: one IEEE 754 operation per routine, no state, no checks.
   The routines return 0 and answer through the result pointer. */
#include "carith.h"

/* 0x400921FB54442D18: the double nearest to pi. */
static const double pi = 3.141592653589793115997963468544185161590576171875;

int csum(const double* first, const double* second, double* result)
{
    const double a = *first; /* both read before the write: result may alias */
    const double b = *second;
    *result = a + b;
    return 0;
}

int csub(const double* first, const double* second, double* result)
{
    const double a = *first;
    const double b = *second;
    *result = a - b;
    return 0;
}

double multiplybypi(double x)
{
    return x * pi;
}
