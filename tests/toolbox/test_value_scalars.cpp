// c_sum6 and c_sub6 through the host's value interface: results, every misuse
// with its exact report under the gateway's own printed name, and every
// failure of a host operation.
#include "toolbox_session.hxx"

namespace
{

using trevak::test::Error;
using trevak::test::expected;
using trevak::test::Failure;
using trevak::test::substitute;

// Runs the same calls against c_sum6 and c_sub6, using templates in which F stands for the
// function called and N for the name its messages print. The fixture defines variables that the
// calls use as arguments, and check() compares each outcome with the expected value or error.
// Further tests look at the result object itself, at the reports from failing host operations, and
// at the French messages.
class ValueScalars : public trevak::test::ToolboxSession
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(run("x = 2; a = [1 2; 3 4]; s = \"text\"; e = [];"));
        // These variables are inputs only, so check() watches that no call alters them.
        watched = {"x", "a", "s", "e"};
    }
};

struct Gateway
{
    const char* function;  // F in the cases
    const char* printed;   // N in the cases
    // Selects the column of expected results: true takes Case::difference where there is one.
    bool difference;
};

const Gateway gateways[] = {{"c_sum6", "csum6", false}, {"c_sub6", "csub6", true}};

struct Case
{
    const char* call;
    const char* sum;         // a value shown, or "error N: message"
    // Null means that both gateways give the outcome in sum, as the argument errors do.
    const char* difference;  // when it differs
};

// Signed zero and overflow tell the two operations apart: -0 + -0 stays -0 while -0 - -0 is 0, and
// 1e308 + 1e308 overflows to Inf while the difference is 0.
const Case cases[] = {
    {"F(2, 3)", "5", "-1"},
    {"F(x, 3)", "5", "-1"},
    {"F(-0, -0)", "-0", "0"},
    {"F(0.1, 0.2)", "0.30000000000000004", "-0.1"},
    {"F(Inf, -Inf)", "NaN", "Inf"},
    {"F(1e308, 1e308)", "Inf", "0"},
    {"F(complex(1, 2), 3)", "4", "-2"},  // a complex scalar counts by its real part
    {"F(1)", "error 77: N: Wrong number of input argument(s): 2 expected.\n", nullptr},
    {"F()", "error 77: N: Wrong number of input argument(s): 2 expected.\n", nullptr},
    {"F(1, 2, 3)", "error 77: N: Wrong number of input argument(s): 2 expected.\n", nullptr},
    // one result, whatever is asked: the host finds output 2 missing
    {"[p, q] = F(2, 3)", "error 998: F: The gateway gave no value for output 2.\n", nullptr},
    // a matrix is a type error here, not a size error
    {"F([1 2], 3)", "error 999: N: Wrong type for input argument #1: A scalar expected.\n", nullptr},
    {"F(a, [1 2])", "error 999: N: Wrong type for input argument #1: A scalar expected.\n", nullptr},  // input 1 first
    {"F(e, 3)", "error 999: N: Wrong type for input argument #1: A scalar expected.\n", nullptr},
    {"F(s, [1 2])", "error 999: N: Wrong type for input argument #1: A scalar expected.\n", nullptr},
    {"F(true, 3)", "error 999: N: Wrong type for input argument #1: A scalar expected.\n", nullptr},
    {"F(3, s)", "error 999: N: Wrong type for input argument #2: A scalar expected.\n", nullptr},
    {"F(3, false)", "error 999: N: Wrong type for input argument #2: A scalar expected.\n", nullptr},
    {"F(3, a)", "error 999: N: Wrong type for input argument #2: A scalar expected.\n", nullptr},
};

// Expected values pass through here too, so substitute must leave the letters of NaN alone while
// replacing a separate N.
std::string named(const std::string& text, const Gateway& gateway)
{
    return substitute(substitute(text, "F", gateway.function), "N", gateway.printed);
}

TEST_F(ValueScalars, GiveTheirResultOrTheirExactError)
{
    for (const Case& c : cases)
    {
        for (const Gateway& gateway : gateways)
        {
            // For F(2, 3), c_sum6 wants 5 and c_sub6 wants -1; for F(1) the difference is null, so
            // both want the error in sum.
            const char* want = gateway.difference && c.difference != nullptr ? c.difference : c.sum;
            check(named(c.call, gateway), expected(named(want, gateway)));
        }
    }
}

TEST_F(ValueScalars, GiveARealOneByOneDouble)
{
    for (const char* call : {"c_sum6(2, 3)", "c_sub6(2, 3)"})
    {
        // The cast gives null for a value of another type, and the assertion then stops the test
        // before the pointer is used.
        auto result = std::dynamic_pointer_cast<types::Double>(value(call));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->getRows(), 1);
        EXPECT_EQ(result->getCols(), 1);
        EXPECT_FALSE(result->isComplex());
    }
}

TEST_F(ValueScalars, ReportEveryFailureOfAHostOperation)
{
    for (const Gateway& gateway : gateways)
    {
        const std::string name = gateway.printed;
        // The order matters, as the whole list is compared: the reads of inputs 1 and 2 fail
        // first, then the memory report. A further host operation that can fail on this path would
        // need its own entry.
        const std::vector<Error> want = {
            {999, name + ": Unable to read input argument #1.\n"},
            {999, name + ": Unable to read input argument #2.\n"},
            {999, name + ": No more memory.\n"},
        };
        EXPECT_EQ(walkFaults(std::string(gateway.function) + "(2, 3)"), want);
    }
}

TEST_F(ValueScalars, TranslateTheirMessagesInTheDefaultDomain)
{
    trevak::test::inFrench([&] {
        check("c_sum6(1)", Failure(77, "csum6 : Nombre d'arguments d'entrée incorrect : 2 attendu(s).\n"));
        // The 1 is a valid scalar and s is a string, so the report must name input 2.
        check("c_sub6(1, s)",
              Failure(999, "csub6 : Type erroné de l'argument d'entrée n°2 : un scalaire est attendu.\n"));
        const std::vector<Error> faults = walkFaults("c_sum6(2, 3)");
        // Guards the indexing below; on failure it leaves only the lambda, not the test body
        // around it.
        ASSERT_EQ(faults.size(), 3u);
        EXPECT_EQ(faults[0].message, "csum6 : Impossible de lire l'argument d'entrée n°1.\n");
        EXPECT_EQ(faults[2].message, "csum6 : Plus de mémoire.\n");
    });
}

}  // namespace
