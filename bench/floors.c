#include "floors.h"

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
