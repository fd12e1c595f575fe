#include "floors.h"

#include <immintrin.h>
#include <string.h>

#include "carith.h"

void doubleEach(const double* input, double* output, int count)
{
    for (int k = 0; k < count; ++k)
    {
        output[k] = input[k] * 2.0;
    }
}

void negateEach(const int* input, int* output, int count)
{
    for (int k = 0; k < count; ++k)
    {
        /* Only 1 counts as true, so an input of 2 gives 1, just as 0 does. */
        output[k] = input[k] == 1 ? 0 : 1;
    }
}

/* The first offset from at on where pattern stands, each compared whole:
   the offsets that a vector would read past the text's end. */
static const char* comparedFrom(const char* text, size_t size, const char* pattern, size_t length, size_t at)
{
    for (; at + length <= size; ++at)
    {
        if (memcmp(text + at, pattern, length) == 0)
        {
            return text + at;
        }
    }
    return NULL;
}

__attribute__((target("avx2"))) const char* firstAndLastBytes(const char* text, size_t size, const char* pattern,
                                                              size_t length)
{
    if (length == 0)
    {
        return text;
    }
    if (length > size)
    {
        return NULL;
    }
    const __m256i first = _mm256_set1_epi8(pattern[0]);
    const __m256i last = _mm256_set1_epi8(pattern[length - 1]);
    size_t at = 0;
    for (; at + 32 + length - 1 <= size; at += 32)
    {
        const __m256i starts = _mm256_loadu_si256((const __m256i*)(text + at));
        const __m256i ends = _mm256_loadu_si256((const __m256i*)(text + at + length - 1));
        unsigned candidates = (unsigned)_mm256_movemask_epi8(
            _mm256_and_si256(_mm256_cmpeq_epi8(starts, first), _mm256_cmpeq_epi8(ends, last)));
        while (candidates != 0)
        {
            const unsigned offset = (unsigned)__builtin_ctz(candidates);
            if (memcmp(text + at + offset, pattern, length) == 0)
            {
                return text + at + offset;
            }
            candidates &= candidates - 1;
        }
    }
    return comparedFrom(text, size, pattern, length, at);
}

__attribute__((target("avx512bw"))) const char* firstAndLastBytes64(const char* text, size_t size,
                                                                   const char* pattern, size_t length)
{
    if (length == 0)
    {
        return text;
    }
    if (length > size)
    {
        return NULL;
    }
    const __m512i first = _mm512_set1_epi8(pattern[0]);
    const __m512i last = _mm512_set1_epi8(pattern[length - 1]);
    size_t at = 0;
    for (; at + 64 + length - 1 <= size; at += 64)
    {
        unsigned long long candidates =
            _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(text + at), first) &
            _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(text + at + length - 1), last);
        while (candidates != 0)
        {
            const unsigned offset = (unsigned)__builtin_ctzll(candidates);
            if (memcmp(text + at + offset, pattern, length) == 0)
            {
                return text + at + offset;
            }
            candidates &= candidates - 1;
        }
    }
    return comparedFrom(text, size, pattern, length, at);
}

int hasAvx2(void) { return __builtin_cpu_supports("avx2"); }

int hasAvx512(void) { return __builtin_cpu_supports("avx512bw"); }

const char* lastByte(const char* text, size_t size, const char* pattern, size_t length)
{
    if (length == 0)
    {
        return text;
    }
    /* Starting at length - 1 keeps a match from beginning before the text; a longer pattern skips
       the loop. */
    for (size_t at = length - 1; at < size; ++at)
    {
        const char* end = memchr(text + at, pattern[length - 1], size - at);
        if (end == NULL)
        {
            return NULL;
        }
        if (memcmp(end - (length - 1), pattern, length) == 0)
        {
            return end - (length - 1);
        }
        /* The loop's increment then resumes one byte past this occurrence. */
        at = (size_t)(end - text);
    }
    return NULL;
}

void readNumbers(const char* text, double* values, int count)
{
    static const double powersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    for (int k = 0; k < count; ++k)
    {
        unsigned long long mantissa = 0;
        for (; (unsigned)(*text - '0') <= 9; ++text)
        {
            mantissa = mantissa * 10 + (unsigned)(*text - '0');
        }
        int fraction = 0;
        if (*text == '.')
        {
            for (++text; (unsigned)(*text - '0') <= 9; ++text, ++fraction)
            {
                mantissa = mantissa * 10 + (unsigned)(*text - '0');
            }
        }
        values[k] = (double)mantissa / powersOfTen[fraction];
        ++text; /* the blank */
    }
}

/* ---- one multiplybypi call per element, at several placements -------------- */

/* How fast a call per element runs depends on where its loop lies against the
   processor's 64-byte lines and on how its predictors learn it, afresh in
   each process and after other code has run: the same loop ran at 4.0 or 5.9
   cycles an element on one line, at 4.8 or 6.7 across two, from one
   placement to another and from one run to the next. Each copy is a function
   on a line of its own that starts its loop further into the line by the
   one-byte nops it begins with (run once a call; long nops there kept a loop
   from ever running fast), its loop not aligned (the library's -falign-loops
   would put every loop at a line's start). With this compiler's 21-byte
   prologue, these skips start the loops 0, 5, ... 55 bytes into their lines:
   from 40 on, the loop's 28 bytes reach into the next line. */
#ifdef __clang__
#define LOOP_UNALIGNED /* no such attribute: its loops lie where clang puts them */
#else
#define LOOP_UNALIGNED __attribute__((optimize("align-loops=1")))
#endif
#define MULTIPLY_EACH_AFTER_NOPS(skip)                                                                  \
    __attribute__((aligned(64))) LOOP_UNALIGNED static void multiplyEachAfterNops##skip(               \
        const double* input, double* output, int count)                                                 \
    {                                                                                                   \
        __asm__ volatile(".skip " #skip ", 0x90");                                                      \
        for (int k = 0; k < count; ++k)                                                                 \
        {                                                                                               \
            output[k] = multiplybypi(input[k]);                                                         \
        }                                                                                               \
    }
MULTIPLY_EACH_AFTER_NOPS(43)
MULTIPLY_EACH_AFTER_NOPS(48)
MULTIPLY_EACH_AFTER_NOPS(53)
MULTIPLY_EACH_AFTER_NOPS(58)
MULTIPLY_EACH_AFTER_NOPS(63)
MULTIPLY_EACH_AFTER_NOPS(4)
MULTIPLY_EACH_AFTER_NOPS(9)
MULTIPLY_EACH_AFTER_NOPS(14)
MULTIPLY_EACH_AFTER_NOPS(19)
MULTIPLY_EACH_AFTER_NOPS(24)
MULTIPLY_EACH_AFTER_NOPS(29)
MULTIPLY_EACH_AFTER_NOPS(34)

const MultiplyLoop multiplyEachPlaced[multiplyPlacements] = {
    multiplyEachAfterNops43, multiplyEachAfterNops48, multiplyEachAfterNops53, multiplyEachAfterNops58,
    multiplyEachAfterNops63, multiplyEachAfterNops4,  multiplyEachAfterNops9,  multiplyEachAfterNops14,
    multiplyEachAfterNops19, multiplyEachAfterNops24, multiplyEachAfterNops29, multiplyEachAfterNops34,
};
