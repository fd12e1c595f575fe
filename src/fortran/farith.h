/* libfarith: a sum in the by-reference convention of compiled numeric
   routines, written in Fortran (farith.f90) and callable from Fortran as
   fsum(a, b, r); this is its declaration for C and C++ callers. */
#ifndef TREVAK_FARITH_H
#define TREVAK_FARITH_H

#ifdef __cplusplus
extern "C" {
#endif

/* *result = *first + *second; both are read before result is written. The
   0 it returns carries nothing: a Fortran caller calls it as a subroutine. */
int fsum_(const double* first, const double* second, double* result);

#ifdef __cplusplus
}
#endif

#endif
