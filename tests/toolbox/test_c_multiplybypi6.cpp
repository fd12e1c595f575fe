// c_multiplybypi6 through the host's value interface: products bit for bit,
// every misuse with its exact report, every failure of a host operation.
#include "pi_products.hxx"
#include "toolbox_session.hxx"

namespace
{

using trevak::test::bits;
using trevak::test::Error;
using trevak::test::Expect;
using trevak::test::Failure;
using trevak::test::Result;

// Adds to the usual inputs a three-dimensional array, c, which the gateway must refuse although
// its elements are doubles.
class MultiplyByPi6 : public trevak::test::ToolboxSession
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(run("a = [1 2; 3 4]; s = \"text\"; e = []; z = complex([1 2], [3 4]); c = ones(2, 2, 2);"));
        watched = {"a", "s", "e", "z", "c"};
    }
};

struct Case
{
    const char* call;
    Expect want;
};

// The gateway's own messages start with multiplybypi6, while the host's report of a missing output
// names the function as it was called, c_multiplybypi6.
const char* const countMessage = "multiplybypi6: Wrong number of input argument(s): 1 expected.\n";
const char* const typeMessage = "multiplybypi6: Wrong type for input argument #1: A double matrix expected.\n";

// Asking for two outputs is not refused by the gateway, so the case ends in the host's error 998
// and not in a 78. check() then also requires that p was not assigned, although the gateway did
// produce a first result.
const Case cases[] = {
    {"c_multiplybypi6([1 2])", Result("1x2 double\n3.141592653589793 6.283185307179586")},
    {"c_multiplybypi6([-1; 0.5])", Result("2x1 double\n-3.141592653589793\n1.5707963267948966")},
    {"c_multiplybypi6(a)", Result("2x2 double\n3.141592653589793 6.283185307179586\n9.42477796076938 12.566370614359172")},
    {"c_multiplybypi6(-0)", Result("-0")},
    {"c_multiplybypi6([1e308 NaN])", Result("1x2 double\nInf NaN")},
    {"c_multiplybypi6(e)", Result("0x0 double")},
    {"c_multiplybypi6(zeros(3, 0))", Result("3x0 double")},
    {"c_multiplybypi6(z)", Result("1x2 double\n3.141592653589793 6.283185307179586")},  // real parts only
    {"c_multiplybypi6()", Failure(77, countMessage)},
    {"c_multiplybypi6(a, a)", Failure(77, countMessage)},
    {"c_multiplybypi6(s)", Failure(999, typeMessage)},
    {"c_multiplybypi6(true)", Failure(999, typeMessage)},
    {"c_multiplybypi6(c)", Failure(999, typeMessage)},  // three dimensions
    // one result, whatever is asked: the host finds output 2 missing
    {"[p, q] = c_multiplybypi6(a)", Failure(998, "c_multiplybypi6: The gateway gave no value for output 2.\n")},
};

TEST_F(MultiplyByPi6, GivesItsResultOrItsExactError)
{
    for (const Case& c : cases)
    {
        check(c.call, c.want);
    }
}

TEST_F(MultiplyByPi6, GivesEachProductThatMultiplybypiReturns)
{
    auto pair = std::dynamic_pointer_cast<types::Double>(value("c_multiplybypi6([1 2])"));
    ASSERT_TRUE(pair);
    EXPECT_EQ(bits(pair->get(0)), 0x400921FB54442D18u);
    // Doubling a double adds one to its exponent and leaves the fraction alone, so the pattern for
    // 2 differs from that for 1 only in 0x401 against 0x400.
    EXPECT_EQ(bits(pair->get(1)), 0x401921FB54442D18u);

    ASSERT_FALSE(run("m = [1 -0.1 1e-300; 7 -123.456 1e300];"));
    trevak::test::expectProductsByPi(value("m"), value("c_multiplybypi6(m)"));
}

TEST_F(MultiplyByPi6, ReportsEveryFailureOfAHostOperation)
{
    // in the gateway's order: the dimensions, the result, then the elements
    // of the input and of the result
    const std::vector<Error> want = {
        {999, "multiplybypi6: Unable to read input argument #1.\n"},
        {999, "multiplybypi6: No more memory.\n"},
        {999, "multiplybypi6: Unable to read input argument #1.\n"},
        {999, "multiplybypi6: No more memory.\n"},
    };
    // Two texts each occur twice, so only the position in the list tells a failure on the
    // dimensions from one on the input's elements. All four carry 999, unlike the host numbers 21,
    // 23 and 26 that c_multiplybypi passes on.
    EXPECT_EQ(walkFaults("c_multiplybypi6(a)"), want);
}

// Of the three messages tried, the type message alone stays in English; the count and memory
// messages follow the language.
TEST_F(MultiplyByPi6, KeepsItsTypeMessageUntranslated)
{
    trevak::test::inFrench([&] {
        check("c_multiplybypi6(s)", Failure(999, typeMessage));
        check("c_multiplybypi6()",
              Failure(77, "multiplybypi6 : Nombre d'arguments d'entrée incorrect : 1 attendu(s).\n"));
        // Fault 2 hits the creation of the result, the second entry of the list in the test above.
        // The text does not start with a bracket, so check() treats ans as the output.
        check("inject_fault(2); c_multiplybypi6(a)", Failure(999, "multiplybypi6 : Plus de mémoire.\n"));
    });
}

}  // namespace
