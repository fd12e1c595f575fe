// c_sum and c_sub through the host: results, every misuse with its exact
// report, and every failure of a host operation.
#include "toolbox_session.hxx"

namespace
{

using trevak::test::Error;
using trevak::test::expected;
using trevak::test::Failure;
using trevak::test::substitute;

class ScalarGateways : public trevak::test::ToolboxSession
{
protected:
    void SetUp() override
    {
        // run hands back an error only when the command fails, so a false result means the
        // variables exist. A fatal failure in SetUp keeps the test body from running against
        // missing variables.
        ASSERT_FALSE(run("x = 3; a = [1 2; 3 4]; s = \"text\"; e = [];"));
        watched = {"x", "a", "s", "e"};
    }
};

// F stands for the function's name, in the call and in the message.
struct Case
{
    const char* call;
    const char* sum;         // what c_sum gives: a value shown, or "error N: message"
    // A null pointer here means that c_sub must give the same text as c_sum, as in the misuse
    // rows, where the two messages differ by the name alone.
    const char* difference;  // what c_sub gives, when it differs
};

// The rows with two faults fix the order of the checks: the type of input 1, the type of input 2,
// the size of input 1, then the size of input 2. So F([1 2], s) reports the type of input 2
// although input 1 already has a wrong size, and F(a, [1 2]) reports input 1. Swapping two checks
// in a gateway changes these reports.
const Case cases[] = {
    {"F(3, 8)", "11", "-5"},
    {"F(x, 8)", "11", "-5"},
    {"F(-0, -0)", "-0", "0"},
    {"F(0.1, 0.2)", "0.30000000000000004", "-0.1"},
    {"F(Inf, -Inf)", "NaN", "Inf"},
    {"F(1e308, 1e308)", "Inf", "0"},
    {"F(complex(1, 2), 3)", "4", "-2"},  // a complex scalar counts by its real part
    {"F(1)", "error 77: F: Wrong number of input argument(s): 2 expected.\n", nullptr},
    {"F(1, 2, 3)", "error 77: F: Wrong number of input argument(s): 2 expected.\n", nullptr},
    {"F()", "error 77: F: Wrong number of input argument(s): 2 expected.\n", nullptr},
    {"[p, q] = F(1, 2)", "error 78: F: Wrong number of output argument(s): 1 expected.\n", nullptr},
    {"F(s, 1)", "error 999: F: Wrong type for input argument #1: A scalar expected.\n", nullptr},
    {"F(true, s)", "error 999: F: Wrong type for input argument #1: A scalar expected.\n", nullptr},
    {"F(1, s)", "error 999: F: Wrong type for input argument #2: A scalar expected.\n", nullptr},
    {"F(1, false)", "error 999: F: Wrong type for input argument #2: A scalar expected.\n", nullptr},
    {"F([1 2], s)", "error 999: F: Wrong type for input argument #2: A scalar expected.\n", nullptr},
    {"F([1 2], 3)", "error 999: F: Wrong size for input argument #1: A scalar expected.\n", nullptr},
    {"F(a, [1 2])", "error 999: F: Wrong size for input argument #1: A scalar expected.\n", nullptr},  // input 1 first
    {"F(a, 3)", "error 999: F: Wrong size for input argument #1: A scalar expected.\n", nullptr},
    {"F([1; 2], 3)", "error 999: F: Wrong size for input argument #1: A scalar expected.\n", nullptr},
    {"F(e, 3)", "error 999: F: Wrong size for input argument #1: A scalar expected.\n", nullptr},
    {"F(3, e)", "error 999: F: Wrong size for input argument #2: A scalar expected.\n", nullptr},
    {"F(3, a)", "error 999: F: Wrong size for input argument #2: A scalar expected.\n", nullptr},
};

TEST_F(ScalarGateways, GiveTheirResultOrTheirExactError)
{
    for (const Case& c : cases)
    {
        // The loop variable is a std::string, so the comparison with "c_sub" below compares text
        // and not the addresses of two literals.
        for (const std::string name : {"c_sum", "c_sub"})
        {
            // The && binds tighter than the ?:, so difference is taken only for c_sub and only
            // when it is set. For F(3, 8), c_sum wants 11 and c_sub wants -5; for F(1), both want
            // the text in sum.
            const char* want = name == "c_sub" && c.difference != nullptr ? c.difference : c.sum;
            // The call and the wanted text get the same name, so F(1) runs as c_sum(1) and must
            // report a message that starts with c_sum.
            check(substitute(c.call, "F", name), expected(substitute(want, "F", name)));
        }
    }
}

TEST_F(ScalarGateways, GiveARealOneByOneDouble)
{
    for (const char* call : {"c_sum(3, 8)", "c_sub(3, 8)"})
    {
        // The cast gives null when the result is of another type, so the assertion after it must
        // stay ahead of the first dereference.
        auto result = std::dynamic_pointer_cast<types::Double>(value(call));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->getDims(), 2);
        EXPECT_EQ(result->getRows(), 1);
        EXPECT_EQ(result->getCols(), 1);
        EXPECT_FALSE(result->isComplex());
    }
}

// The lists are compared whole, so the number of failing operations and their order count as much
// as the texts. A gateway that gains, loses or reorders a host operation that can fail needs its
// list changed here.
TEST_F(ScalarGateways, ReportEveryFailureOfAHostOperation)
{
    // Five operations can fail: finding each input, reading each scalar, and making the result,
    // whose position 3 follows the two inputs.
    const std::vector<Error> sum = {
        {21, "c_sum: No variable at position 1."},
        {21, "c_sum: No variable at position 2."},
        // the scalar read answers only yes or no: the gateway calls it a size error
        {999, "c_sum: Wrong size for input argument #1: A scalar expected.\n"},
        {999, "c_sum: Wrong size for input argument #2: A scalar expected.\n"},
        {26, "c_sum: No more memory for the variable at position 3."},
    };
    EXPECT_EQ(walkFaults("c_sum(3, 8)"), sum);

    // c_sub has seven operations that can fail, because it goes over the two inputs twice after
    // finding them, and each of those four reads reports error 23 under its own position.
    const std::vector<Error> difference = {
        {21, "c_sub: No variable at position 1."},
        {21, "c_sub: No variable at position 2."},
        {23, "c_sub: Unable to read the variable at position 1."},
        {23, "c_sub: Unable to read the variable at position 2."},
        {23, "c_sub: Unable to read the variable at position 1."},
        {23, "c_sub: Unable to read the variable at position 2."},
        {26, "c_sub: No more memory for the variable at position 3."},
    };
    EXPECT_EQ(walkFaults("c_sub(3, 8)"), difference);
}

// One message of each kind is checked: type, size and input count. The error numbers stay the same
// in both languages; only the text changes.
TEST_F(ScalarGateways, TranslateTheirMessagesInTheDefaultDomain)
{
    trevak::test::inFrench([&] {
        check("c_sum(s, 1)",
              Failure(999, "c_sum : Type erroné de l'argument d'entrée n°1 : un scalaire est attendu.\n"));
        check("c_sub(1, [1 2])",
              Failure(999, "c_sub : Taille erronée de l'argument d'entrée n°2 : un scalaire est attendu.\n"));
        check("c_sum(1)", Failure(77, "c_sum : Nombre d'arguments d'entrée incorrect : 2 attendu(s).\n"));
    });
    // This runs after the French block has ended, so it also requires that the language is back to
    // English for whatever comes next.
    check("c_sum(s, 1)", Failure(999, "c_sum: Wrong type for input argument #1: A scalar expected.\n"));
}

}  // namespace
