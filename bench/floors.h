/* The floors' loops, in C like the gateways' own and, like them, in a shared
   library calling libcarith: one multiplybypi call, or one doubling and one
   negation, per element; and the fastest searches of a short pattern we know. */
#ifndef TREVAK_BENCH_FLOORS_H
#define TREVAK_BENCH_FLOORS_H

#ifdef __cplusplus
extern "C" {
#endif

/* output[k] = multiplybypi(input[k]) for each k: the same loop at
   multiplyPlacements places in memory (see floors.c), each measured, the
   fastest counting. */
typedef void (*MultiplyLoop)(const double* input, double* output, int count);
enum { multiplyPlacements = 12 };
extern const MultiplyLoop multiplyEachPlaced[multiplyPlacements];
void doubleEach(const double* input, double* output, int count);
void negateEach(const int* input, int* output, int count);

#include <stddef.h>

/* The first offset of pattern in text, or null: 32 offsets at a time (64
   with AVX-512), those whose first and last bytes match the pattern's
   compared whole. Quadratic in the worst case. Need AVX2 and AVX-512BW. */
const char* firstAndLastBytes(const char* text, size_t size, const char* pattern, size_t length);
const char* firstAndLastBytes64(const char* text, size_t size, const char* pattern, size_t length);
int hasAvx2(void);
int hasAvx512(void); /* AVX-512BW */

/* The first offset of pattern in text, or null: memchr finds the pattern's
   last byte, and the pattern is compared whole where it would end there.
   Quadratic in the worst case. */
const char* lastByte(const char* text, size_t size, const char* pattern, size_t length);

/* Reads count numbers of at most 15 digits with no exponent, each followed
   by one blank, as the lexer reads such a number: its digits as an integer,
   then one exact division by the power of ten of its fraction. */
void readNumbers(const char* text, double* values, int count);

#ifdef __cplusplus
}
#endif

#endif
