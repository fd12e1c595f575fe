/* The gateway of trevak_fortran, for its registration entry. */
#ifndef TREVAK_FORTRAN_KAL_FSUM_H
#define TREVAK_FORTRAN_KAL_FSUM_H

int kal_fsum(char* fname, void* ctx);

#endif
