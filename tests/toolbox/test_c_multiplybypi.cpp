// c_multiplybypi through the host: products bit for bit, the shape kept,
// every misuse with its exact report, every failure of a host operation or
// of its own storage.
#include "little_memory.hxx"
#include "pi_products.hxx"
#include "toolbox_session.hxx"

namespace
{

using trevak::test::bits;
using trevak::test::Error;
using trevak::test::Expect;
using trevak::test::Failure;
using trevak::test::Result;

// Supplies a matrix, a string, an empty matrix and a complex row as inputs, and watches all four
// so that a gateway writing into its input is noticed.
class MultiplyByPi : public trevak::test::ToolboxSession
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(run("a = [1 2; 3 4]; s = \"text\"; e = []; z = complex([1 2], [3 4]);"));
        watched = {"a", "s", "e", "z"};
    }
};

struct Case
{
    const char* call;
    Expect want;
};

const char* const countMessage = "c_multiplybypi: Wrong number of input argument(s): 1 expected.\n";
const char* const typeMessage = "c_multiplybypi: Wrong type for input argument #1: A matrix expected.\n";

// Misuse is told apart by number: 77 for the input count, 78 for the output count, 999 for the
// type, and booleans count as a wrong type. Empty inputs are no error and keep their shape, so 0x3
// stays 0x3. 1e308 times pi is about 3.14e308, beyond the largest double of about 1.8e308, and so
// gives Inf.
const Case cases[] = {
    {"c_multiplybypi(a)", Result("2x2 double\n3.141592653589793 6.283185307179586\n9.42477796076938 12.566370614359172")},
    {"c_multiplybypi(1)", Result("3.141592653589793")},
    {"c_multiplybypi(0)", Result("0")},
    {"c_multiplybypi(-0)", Result("-0")},
    {"c_multiplybypi(-2)", Result("-6.283185307179586")},
    {"c_multiplybypi([1 2 3])", Result("1x3 double\n3.141592653589793 6.283185307179586 9.42477796076938")},
    {"c_multiplybypi([1; 2; 3])", Result("3x1 double\n3.141592653589793\n6.283185307179586\n9.42477796076938")},
    {"c_multiplybypi([1e308 Inf -Inf NaN])", Result("1x4 double\nInf Inf -Inf NaN")},
    {"c_multiplybypi(e)", Result("0x0 double")},
    {"c_multiplybypi(zeros(0, 3))", Result("0x3 double")},
    {"c_multiplybypi(z)", Result("1x2 double\n3.141592653589793 6.283185307179586")},  // real parts only
    {"c_multiplybypi()", Failure(77, countMessage)},
    {"c_multiplybypi(a, a)", Failure(77, countMessage)},
    {"[p, q] = c_multiplybypi(a)", Failure(78, "c_multiplybypi: Wrong number of output argument(s): 1 expected.\n")},
    {"c_multiplybypi(s)", Failure(999, typeMessage)},
    {"c_multiplybypi(true)", Failure(999, typeMessage)},
    {"c_multiplybypi([true false])", Failure(999, typeMessage)},
};

TEST_F(MultiplyByPi, GivesItsResultOrItsExactError)
{
    for (const Case& c : cases)
    {
        check(c.call, c.want);
    }
}

TEST_F(MultiplyByPi, GivesEachProductThatMultiplybypiReturns)
{
    ASSERT_FALSE(run("m = [1 -0.1 1e-300 3; 7 0.5 -123.456 1e300];"));
    trevak::test::expectProductsByPi(value("m"), value("c_multiplybypi(m)"));
    auto one = std::dynamic_pointer_cast<types::Double>(value("c_multiplybypi(1)"));
    ASSERT_TRUE(one);
    // The comparison above would still pass if multiplybypi and the gateway changed together; this
    // fixed pattern ties the product to an absolute value.
    EXPECT_EQ(bits(one->get(0)), 0x400921FB54442D18u);
}

TEST_F(MultiplyByPi, ReportsEveryFailureOfAHostOperation)
{
    // Entry k is the error reported when the k-th fallible operation fails, so the list also fixes
    // their number at four. A gateway that gains, loses or reorders a host operation needs a new
    // list.
    const std::vector<Error> want = {
        {21, "c_multiplybypi: No variable at position 1."},
        {23, "c_multiplybypi: Unable to read the variable at position 1."},
        {23, "c_multiplybypi: Unable to read the variable at position 1."},
        {26, "c_multiplybypi: No more memory for the variable at position 2."},
    };
    EXPECT_EQ(walkFaults("c_multiplybypi(a)"), want);
}

TEST_F(MultiplyByPi, InLittleMemoryReportsTheProductsItHasNoRoomFor)
{
    if (!trevak::test::kLittleMemoryWorks)
    {
        GTEST_SKIP() << "no address-space limit under the sanitizers";
    }
    // 4096 x 4096 doubles of 8 bytes are 134217728 bytes, far more than the 16 MiB of room given
    // below. The input is made before the fork, so that the limit is met by the products and not
    // by the input.
    ASSERT_FALSE(run("big = zeros(4096, 4096);"));  // 128 MiB of products to find
    EXPECT_TRUE(trevak::test::withLittleMemory(16 << 20, [&] {
        const std::optional<Error> error = run("c_multiplybypi(big);");
        // The verdict is returned instead of checked with EXPECT, because a failure recorded in
        // the child would be lost with it. Error 999 is the gateway's own report; the host's
        // failure to store the result is error 26.
        return error && *error == Error{999, "c_multiplybypi: No more memory.\n"};
    }));
}

// 50000 x 50000 is 2500000000, more than the 2147483647 allowed, so the error comes from zeros or
// true while the argument is being built, and the gateway is not reached.
TEST_F(MultiplyByPi, RefusesAValueNoIntCanCount)
{
    check("c_multiplybypi(zeros(50000, 50000))",
          Failure(27, "zeros: Too many elements: a value holds at most 2147483647.\n"));
    check("c_multiplybypi(true(50000, 50000))",
          Failure(27, "true: Too many elements: a value holds at most 2147483647.\n"));
}

TEST_F(MultiplyByPi, KeepsItsTypeMessageUntranslated)
{
    trevak::test::inFrench([&] {
        check("c_multiplybypi(s)", Failure(999, typeMessage));
        // The count message does change with the language, which shows that French was in force
        // when the type message above stayed in English.
        check("c_multiplybypi()", Failure(77, "c_multiplybypi : Nombre d'arguments d'entrée incorrect : 1 attendu(s).\n"));
    });
}

}  // namespace
