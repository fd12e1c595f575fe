#include "floors.h"

#include <immintrin.h>
#include <string.h>

#include "carith.h"

void multiplyEach(const double* input, double* output, int count)
{
    for (int k = 0; k < count; ++k)
    {
        output[k] = multiplybypi(input[k]);
    }
}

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
