/* The floors' loops, in C like the gateways' own and, like them, in a shared
   library calling libcarith: one multiplybypi call, or one doubling and one
   negation, per element. */
#ifndef TREVAK_BENCH_FLOORS_H
#define TREVAK_BENCH_FLOORS_H

#ifdef __cplusplus
extern "C" {
#endif

void multiplyEach(const double* input, double* output, int count);
void doubleEach(const double* input, double* output, int count);
void negateEach(const int* input, int* output, int count);

#ifdef __cplusplus
}
#endif

#endif
