/* libfarith: one IEEE 754 addition, every argument by address, no state, no
   checks. */
#include "farith.h"

int fsum_(const double* first, const double* second, double* result)
{
    const double a = *first; /* both read before the write: result may alias */
    const double b = *second;
    *result = a + b;
    return 0;
}
