// libcarith at the bit level: one IEEE 754 operation per routine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "carith.h"

namespace
{

// Comparing patterns is stricter than comparing doubles: 0.0 == -0.0 holds, yet their patterns
// differ in the sign bit. The copy through memcpy reads the bytes without breaking the aliasing
// rules, as a pointer cast would.
std::uint64_t bits(double value)
{
    std::uint64_t pattern;
    std::memcpy(&pattern, &value, sizeof pattern);
    return pattern;
}

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(MultiplyByPi, GivesTheRoundedProduct)
{
    struct Case
    {
        double x;
        std::uint64_t want;
    };
    // Doubling adds one to the exponent field, so 0x4009... becomes 0x4019..., and negating sets
    // the top bit, so 0x4009... becomes 0xC009....
    const Case cases[] = {
        {1.0, 0x400921FB54442D18},   // the constant itself
        {2.0, 0x401921FB54442D18},
        {0.0, 0x0000000000000000},
        {-0.0, 0x8000000000000000},  // the sign of zero survives
        {-1.0, 0xC00921FB54442D18},
        {1e308, bits(inf)},          // overflow is infinity, silently
        {inf, bits(inf)},
        {-inf, bits(-inf)},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(bits(multiplybypi(c.x)), c.want) << c.x;
    }
    // NaN has many bit patterns, so this asks only whether the result is one instead of comparing
    // bits.
    EXPECT_TRUE(std::isnan(multiplybypi(nan)));
}

struct Binary
{
    double first;
    double second;
    double sum;
    double difference;
};

TEST(SumAndDifference, FollowIeee754)
{
    const Binary cases[] = {
        {3, 8, 11, -5},
        {5, 3, 8, 2},
        {3, 5, 8, -2},     // first minus second
        {0.1, 0.2, 0.30000000000000004, -0.1},
        {-0.0, -0.0, -0.0, 0.0},
        {1e308, 1e308, inf, 0},
        {inf, 1, inf, inf},
    };
    for (const Binary& c : cases)
    {
        // No row expects 42, so a csum that returned 0 without writing its result would fail on
        // the bits.
        double result = 42;
        EXPECT_EQ(csum(&c.first, &c.second, &result), 0);
        EXPECT_EQ(bits(result), bits(c.sum)) << c.first << " + " << c.second;
        EXPECT_EQ(csub(&c.first, &c.second, &result), 0);
        EXPECT_EQ(bits(result), bits(c.difference)) << c.first << " - " << c.second;
    }
}

// The return value does not signal an undefined result: inf + -inf, inf - inf and a NaN operand
// all return 0, and the caller learns of it only from the NaN.
TEST(SumAndDifference, GiveNaNForOppositeInfinitiesAndStillReturnZero)
{
    const double plus = inf;
    const double minus = -inf;
    double result = 0;
    EXPECT_EQ(csum(&plus, &minus, &result), 0);
    EXPECT_TRUE(std::isnan(result));
    EXPECT_EQ(csub(&plus, &plus, &result), 0);
    EXPECT_TRUE(std::isnan(result));
    const double n = nan;
    EXPECT_EQ(csum(&n, &plus, &result), 0);
    EXPECT_TRUE(std::isnan(result));
}

// The result may share its address with the first operand, the second, or both. The values are set
// again between calls because the calls overwrite them: 5 + 3 leaves 8 in a, so a returns to 5
// before 5 - 3 is written into b.
TEST(SumAndDifference, ReadBothOperandsBeforeWritingAnAliasedResult)
{
    double a = 5;
    double b = 3;
    csum(&a, &b, &a);
    EXPECT_EQ(a, 8);
    a = 5;
    csub(&a, &b, &b);
    EXPECT_EQ(b, 2);
    a = 4;
    csub(&a, &a, &a);
    EXPECT_EQ(a, 0);
}

}  // namespace
