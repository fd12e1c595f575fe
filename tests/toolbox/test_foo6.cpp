// foo6 through the host's value interface: both outputs, output 1 alone when
// only it is asked for, every misuse with its exact report in the order of
// the checks, every failure of a host operation.
#include "core/core.hxx"
#include "host_values.hxx"
#include "toolbox_session.hxx"

namespace
{

using trevak::test::Error;
using trevak::test::Expect;
using trevak::test::Failure;
using trevak::test::Result;

class Foo6 : public trevak::test::ToolboxSession
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(run("a = [1 2; 3 4]; b = [true false; false true]; z = complex([1 2], [3 4]); "
                         "s = \"text\"; e = []; c = ones(2, 2, 2); t = true(2, 2, 2);"));
        watched = {"a", "b", "z", "s", "e", "c", "t"};
    }
};

struct Case
{
    const char* call;
    Expect doubled;
    const char* negated;  // output 2 as shown, when the call asks for it and succeeds
};

const char* const realMessage = "foo6: Wrong type for input argument #1: A real matrix expected.\n";
const char* const booleanMessage = "foo6: Wrong type for input argument #2: A boolean matrix expected.\n";
const char* const sizeMessage = "foo6: Wrong size for input arguments: Same size expected.\n";
const char* const inputsMessage = "foo6: Wrong number of input argument(s): 2 expected.\n";

const Case cases[] = {
    {"[d, n] = foo6(a, b)", Result("2x2 double\n2 4\n6 8"), "2x2 boolean\nfalse true\ntrue false"},
    {"[d, n] = foo6([-0 1e308], [true false])", Result("1x2 double\n-0 Inf"), "1x2 boolean\nfalse true"},
    {"[d, n] = foo6(7, false)", Result("14"), "true"},
    {"[d, n] = foo6(e, false(0, 0))", Result("0x0 double"), "0x0 boolean"},
    {"[d, n] = foo6(zeros(3, 0), true(3, 0))", Result("3x0 double"), "3x0 boolean"},
    {"foo6(a, b)", Result("2x2 double\n2 4\n6 8"), nullptr},
    {"[d, n, m] = foo6(a, b)", Failure(998, "foo6: The gateway gave no value for output 3.\n"), nullptr},
    {"[d, n] = foo6(a)", Failure(77, inputsMessage), nullptr},
    {"[d, n] = foo6(a, b, b)", Failure(77, inputsMessage), nullptr},
    {"[d, n] = foo6(z, b)", Failure(999, realMessage), nullptr},
    {"[d, n] = foo6(b, b)", Failure(999, realMessage), nullptr},
    {"[d, n] = foo6(s, s)", Failure(999, realMessage), nullptr},
    {"[d, n] = foo6(c, t)", Failure(999, realMessage), nullptr},  // three dimensions
    {"[d, n] = foo6(a, a)", Failure(999, booleanMessage), nullptr},
    {"[d, n] = foo6(a, s)", Failure(999, booleanMessage), nullptr},
    {"[d, n] = foo6([1 2], t)", Failure(999, booleanMessage), nullptr},  // types before sizes
    {"[d, n] = foo6(zeros(2, 3), true(3, 2))", Failure(999, sizeMessage), nullptr},  // same count, other shape
    {"[d, n] = foo6(a, [true; false])", Failure(999, sizeMessage), nullptr},
};

TEST_F(Foo6, GivesTheResultsAskedForOrItsExactError)
{
    for (const Case& c : cases)
    {
        check(c.call, c.doubled);
        if (c.negated != nullptr)
        {
            EXPECT_EQ(shown("n"), c.negated) << c.call;
        }
    }
}

TEST_F(Foo6, TakesOnlyAStoredOneAsTrue)
{
    session.setVariable("odd", trevak::test::booleans(2, 2, {1, 0, 7, -1}));
    watched.push_back("odd");
    check("[d, n] = foo6(a, odd)", Result("2x2 double\n2 4\n6 8"));
    EXPECT_EQ(shown("n"), "2x2 boolean\nfalse true\ntrue true");  // the elements go down the columns
}

TEST_F(Foo6, ReportsEveryFailureOfAHostOperation)
{
    const Error input1{999, "foo6: Unable to read input argument #1.\n"};
    const Error input2{999, "foo6: Unable to read input argument #2.\n"};
    const Error memory{999, "foo6: No more memory.\n"};
    // in the gateway's order: the dimensions of each input, the elements of
    // each input, each result, then the elements of each result
    EXPECT_EQ(walkFaults("[d, n] = foo6(a, b)"),
              (std::vector<Error>{input1, input2, input1, input2, memory, memory, memory, memory}));
    EXPECT_EQ(walkFaults("foo6(a, b)"), (std::vector<Error>{input1, input2, input1, input2, memory, memory}));
}

TEST_F(Foo6, ComparesTheSizesBeforeItReadsAnElement)
{
    // the third host operation would be the first read of elements
    kal::core::armFault(3);
    EXPECT_EQ(run("[d, n] = foo6(a, [true; false]);"), (Error{999, sizeMessage}));
    EXPECT_FALSE(kal::core::faultFired());
}

TEST_F(Foo6, TranslatesItsMessagesInTheDefaultDomain)
{
    trevak::test::inFrench([&] {
        check("[d, n] = foo6(z, b)",
              Failure(999, "foo6 : Type erroné de l'argument d'entrée n°1 : une matrice réelle est attendue.\n"));
        check("[d, n] = foo6(a, a)",
              Failure(999, "foo6 : Type erroné de l'argument d'entrée n°2 : une matrice booléenne est attendue.\n"));
        check("[d, n] = foo6(a, true)",
              Failure(999, "foo6 : Taille erronée des arguments d'entrée : la même taille est attendue.\n"));
        check("foo6(a)", Failure(77, "foo6 : Nombre d'arguments d'entrée incorrect : 2 attendu(s).\n"));
    });
}

}  // namespace
