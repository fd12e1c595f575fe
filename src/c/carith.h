/* libcarith: arithmetic on doubles, knowing nothing of the host. */
#ifndef TREVAK_CARITH_H
#define TREVAK_CARITH_H

#ifdef __cplusplus
extern "C" {
#endif

/* *result = *first + *second; both are read before result is written. */
int csum(const double* first, const double* second, double* result);
/* *result = *first - *second. */
int csub(const double* first, const double* second, double* result);
/* x * pi, pi being the double nearest to it. */
double multiplybypi(double x);

#ifdef __cplusplus
}
#endif

#endif
