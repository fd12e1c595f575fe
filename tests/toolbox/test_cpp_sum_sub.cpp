// cpp_sum and cpp_sub: results, every misuse with its exact report in the
// order of the checks, and nothing appended to the output list on an error.
#include "object_gateway_session.hxx"

namespace
{

using trevak::test::Expect;
using trevak::test::Failure;
using trevak::test::ObjectCase;
using trevak::test::Result;

// Runs cpp_sum and cpp_sub over one shared table, since both make the same checks and differ only
// in their results. Each row is run once per function: forFunction puts the function's name into
// the expected message, and checkCase compares the outcome. SetUp defines the variables that the
// rows use as inputs. A separate test checks the translated messages and the return to English.
class CppScalarGateways : public trevak::test::ObjectGatewaySession
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(run("x = 3; a = [1 2; 3 4]; s = \"text\"; e = []; b = true; z = complex(1, 2);"));
        watched = {"x", "a", "s", "e", "b", "z"};
    }
};

// Messages begin with "F", which stands for the function's name.
struct Case
{
    // The inputs as expressions of the language; an empty list is a call without arguments.
    std::vector<std::string> args;
    // How many outputs the call asks for.
    int nout;
    Expect sum;                       // what cpp_sum gives
    std::optional<Expect> difference = std::nullopt;  // what cpp_sub gives, when it differs
};

// Rows with several mistakes fix the order of the checks: input count (77), output count (78), the
// types of both inputs, then their sizes. So {"a", "s"} reports the type of input 2 although input
// 1 already has the wrong size, and {"a", "e"} reports the size of input 1 first.
const Case cases[] = {
    {{"2", "3"}, 1, Result("5"), Result("-1")},
    {{"x", "8"}, 1, Result("11"), Result("-5")},
    {{"-0", "-0"}, 1, Result("-0"), Result("0")},
    {{"0.1", "0.2"}, 1, Result("0.30000000000000004"), Result("-0.1")},
    {{"Inf", "-Inf"}, 1, Result("NaN"), Result("Inf")},
    {{"z", "3"}, 1, Result("4"), Result("-2")},  // real parts only; "+0i" would show a complex result
    {{"1"}, 1, Failure(77, "F: Wrong number of input argument(s): 2 expected.\n")},
    {{"1", "2", "3"}, 1, Failure(77, "F: Wrong number of input argument(s): 2 expected.\n")},
    {{}, 1, Failure(77, "F: Wrong number of input argument(s): 2 expected.\n")},
    {{"1"}, 2, Failure(77, "F: Wrong number of input argument(s): 2 expected.\n")},
    {{"1", "2"}, 2, Failure(78, "F: Wrong number of output argument(s): 1 expected.")},
    {{"s", "2"}, 3, Failure(78, "F: Wrong number of output argument(s): 1 expected.")},
    {{"s", "1"}, 1, Failure(999, "F: Wrong type for input argument #1: A scalar expected.\n")},
    {{"b", "1"}, 1, Failure(999, "F: Wrong type for input argument #1: A scalar expected.\n")},
    {{"s", "b"}, 1, Failure(999, "F: Wrong type for input argument #1: A scalar expected.\n")},
    {{"1", "s"}, 1, Failure(999, "F: Wrong type for input argument #2: A scalar expected.\n")},
    {{"1", "b"}, 1, Failure(999, "F: Wrong type for input argument #2: A scalar expected.\n")},
    {{"a", "s"}, 1, Failure(999, "F: Wrong type for input argument #2: A scalar expected.\n")},
    {{"[1 2]", "3"}, 1, Failure(999, "F: Wrong size for input argument #1: A scalar expected.\n")},
    {{"a", "e"}, 1, Failure(999, "F: Wrong size for input argument #1: A scalar expected.\n")},
    {{"e", "3"}, 1, Failure(999, "F: Wrong size for input argument #1: A scalar expected.\n")},
    {{"3", "[1 2]"}, 1, Failure(999, "F: Wrong size for input argument #2: A scalar expected.\n")},
    {{"3", "e"}, 1, Failure(999, "F: Wrong size for input argument #2: A scalar expected.\n")},
    {{"3", "ones(1, 1, 2)"}, 1, Failure(999, "F: Wrong size for input argument #2: A scalar expected.\n")},
};

// Takes its own copy of the expectation, because the table row is const and serves both functions.
Expect forFunction(Expect want, const std::string& name)
{
    if (want.error)
    {
        // Replaces exactly one character, so "F: Wrong size" becomes "cpp_sub: Wrong size". Every
        // failure in the table must therefore begin with the single letter F.
        want.error->message.replace(0, 1, name);
    }
    return want;
}

TEST_F(CppScalarGateways, GiveTheirResultOrTheirExactError)
{
    for (const Case& c : cases)
    {
        for (const std::string name : {"cpp_sum", "cpp_sub"})
        {
            // Failure rows leave the difference empty, so cpp_sub must then report the same error
            // as cpp_sum. Where it is given, as for 2 and 3, cpp_sum must show 5 and cpp_sub -1.
            const Expect& want = name == "cpp_sub" && c.difference ? *c.difference : c.sum;
            checkCase(name, ObjectCase{c.args, c.nout, forFunction(want, name)});
        }
    }
}

TEST_F(CppScalarGateways, TranslateTheirMessagesInTheDefaultDomain)
{
    trevak::test::inFrench([&] {
        check("cpp_sum(s, 1)",
              Failure(999, "cpp_sum : Type erroné de l'argument d'entrée n°1 : un scalaire est attendu.\n"));
        check("cpp_sub(1, [1 2])",
              Failure(999, "cpp_sub : Taille erronée de l'argument d'entrée n°2 : un scalaire est attendu.\n"));
        check("cpp_sum(1)", Failure(77, "cpp_sum : Nombre d'arguments d'entrée incorrect : 2 attendu(s).\n"));
        check("[p, q] = cpp_sub(1, 2)", Failure(78, "cpp_sub : Nombre d'arguments de sortie incorrect : 1 attendu(s)."));
    });
    // The same call as the first French one, now in English again: the change of language must end
    // with inFrench.
    check("cpp_sum(s, 1)", Failure(999, "cpp_sum: Wrong type for input argument #1: A scalar expected.\n"));
}

}  // namespace
