// libfarith at the bit level: the by-reference sum, the same IEEE 754
// addition as csum.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "carith.h"
#include "farith.h"
#include "toolbox_session.hxx"

namespace
{

using trevak::test::bits;

constexpr double inf = std::numeric_limits<double>::infinity();

TEST(ByReferenceSum, AddsLikeCsumBitForBit)
{
    const double operands[] = {2, 3, 0.1, 0.2, -0.0, 0.0, 1e308, -1e308, inf, -inf,
                               std::numeric_limits<double>::quiet_NaN(), 5e-324};
    for (double first : operands)
    {
        for (double second : operands)
        {
            double sum = 42;
            double reference = 0;
            EXPECT_EQ(fsum_(&first, &second, &sum), 0);
            csum(&first, &second, &reference);
            if (std::isnan(reference))
            {
                EXPECT_TRUE(std::isnan(sum)) << first << " + " << second;
                continue;
            }
            EXPECT_EQ(bits(sum), bits(reference)) << first << " + " << second;
        }
    }
    const double two = 2;
    const double three = 3;
    double five = 0;
    fsum_(&two, &three, &five);
    EXPECT_EQ(five, 5);
}

TEST(ByReferenceSum, ReadsBothOperandsBeforeWritingAnAliasedResult)
{
    double a = 5;
    double b = 3;
    fsum_(&a, &b, &a);
    EXPECT_EQ(a, 8);
    a = 5;
    fsum_(&a, &b, &b);
    EXPECT_EQ(b, 8);
    fsum_(&b, &b, &b);
    EXPECT_EQ(b, 16);
}

}  // namespace
