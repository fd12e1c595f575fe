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

// Compares fsum_ with csum over all pairs from a list of operands, first with a separate result
// location and then with the result written over one or both operands. Results are compared by
// their bits, because == would take -0 and 0 as equal. NaN is the exception: only being NaN
// counts, not which bits it has.
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(ByReferenceSum, AddsLikeCsumBitForBit)
{
    // The pairs reach the edges of the range: 1e308 + 1e308 overflows to infinity, inf + -inf
    // gives NaN, and 5e-324 is the smallest positive double.
    const double operands[] = {2, 3, 0.1, 0.2, -0.0, 0.0, 1e308, -1e308, inf, -inf,
                               std::numeric_limits<double>::quiet_NaN(), 5e-324};
    for (double first : operands)
    {
        for (double second : operands)
        {
            // No pair adds up to 42, so a sum that was never written cannot pass.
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
    // A known answer, independent of csum.
    fsum_(&two, &three, &five);
    EXPECT_EQ(five, 5);
}

// The result location may be either operand's, or both: the sum must still be
// that of the operands as they were, and the other operand left as it was.
TEST(ByReferenceSum, ReadsBothOperandsBeforeWritingAnAliasedResult)
{
    const double operands[] = {5, 3, 0.1, 0.2, -0.0, 0.0, 1e308, inf, -inf, 5e-324};
    // The NaN branch is needed although no operand is NaN, because inf + -inf occurs among the
    // pairs.
    auto same = [](double x, double y) { return std::isnan(x) ? std::isnan(y) : bits(x) == bits(y); };
    for (const double x : operands)
    {
        for (const double y : operands)
        {
            double reference = 0;
            csum(&x, &y, &reference);

            // Fresh copies for each call, since the call overwrites one of them.
            double first = x;
            double second = y;
            EXPECT_EQ(fsum_(&first, &second, &first), 0);
            EXPECT_TRUE(same(first, reference)) << x << " + " << y << " into the first";
            EXPECT_EQ(bits(second), bits(y));

            first = x;
            second = y;
            EXPECT_EQ(fsum_(&first, &second, &second), 0);
            EXPECT_TRUE(same(second, reference)) << x << " + " << y << " into the second";
            EXPECT_EQ(bits(first), bits(x));
        }
        double doubled = 0;
        csum(&x, &x, &doubled);
        // One variable is both operands and the result, so 5 must become 10.
        double all = x;
        EXPECT_EQ(fsum_(&all, &all, &all), 0);
        EXPECT_TRUE(same(all, doubled)) << x << " + itself into itself";
    }
}

}  // namespace
