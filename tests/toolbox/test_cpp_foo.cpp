// cpp_foo: the doubled doubles and the negated booleans, each in its own
// input's shape; every misuse with its exact report; nothing appended to the
// output list on an error.
#include "object_gateway_session.hxx"

#include "context.hxx"

namespace
{

using trevak::test::Failure;
using trevak::test::ObjectCase;
using trevak::test::Result;

class CppFoo : public trevak::test::ObjectGatewaySession
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(run("a = [1 2; 3 4]; f = [true false]; c = ones(2, 2, 2); s = \"text\"; z = complex(1, 2);"));
        watched = {"a", "f", "c", "s", "z"};
    }
};

// The rows with several faults fix the order of the checks: input count, output count, type of
// input 1, type of input 2. No inputs with one output gives error 77, two strings with one output
// give 78, and f before a reports input 1. The two inputs need not agree in shape: a is 2x2 while
// f is 1x2. Doubling 1e308 overflows to Inf, and -0 keeps its sign.
const ObjectCase cases[] = {
    {{"a", "f"}, 2, Result("2x2 double\n2 4\n6 8"), "1x2 boolean\nfalse true"},
    {{"a", "[true false; false true]"}, 2, Result("2x2 double\n2 4\n6 8"), "2x2 boolean\nfalse true\ntrue false"},
    {{"-1.5", "true"}, 2, Result("-3"), "false"},
    {{"[-0 1e308]", "false"}, 2, Result("1x2 double\n-0 Inf"), "true"},
    {{"z", "f"}, 2, Result("2"), "1x2 boolean\nfalse true"},  // real parts only
    {{"[]", "false(0, 0)"}, 2, Result("0x0 double"), "0x0 boolean"},
    {{"zeros(0, 2)", "f"}, 2, Result("0x2 double"), "1x2 boolean\nfalse true"},
    {{"c", "true(2, 1, 2)"}, 2, Result("2x2x2 double\n(:, :, 1)\n2 2\n2 2\n(:, :, 2)\n2 2\n2 2"),
     "2x1x2 boolean\n(:, :, 1)\nfalse\nfalse\n(:, :, 2)\nfalse\nfalse"},
    {{"a"}, 2, Failure(77, "cppfoo: Wrong number of input argument(s): 2 expected.\n")},
    {{"a", "f", "f"}, 2, Failure(77, "cppfoo: Wrong number of input argument(s): 2 expected.\n")},
    {{}, 1, Failure(77, "cppfoo: Wrong number of input argument(s): 2 expected.\n")},
    {{"a", "f"}, 1, Failure(78, "cppfoo: Wrong number of output argument(s): 2 expected.")},
    {{"a", "f"}, 3, Failure(78, "cppfoo: Wrong number of output argument(s): 2 expected.")},
    {{"s", "s"}, 1, Failure(78, "cppfoo: Wrong number of output argument(s): 2 expected.")},
    {{"f", "a"}, 2, Failure(999, "cppfoo: Wrong type for input argument #1: A real matrix expected.\n")},
    {{"s", "f"}, 2, Failure(999, "cppfoo: Wrong type for input argument #1: A real matrix expected.\n")},
    {{"a", "a"}, 2, Failure(999, "cppfoo: Wrong type for input argument #2: A boolean matrix expected.\n")},
    {{"a", "s"}, 2, Failure(999, "cppfoo: Wrong type for input argument #2: A boolean matrix expected.\n")},
};

TEST_F(CppFoo, GivesItsResultsOrItsExactError)
{
    for (const ObjectCase& c : cases)
    {
        checkCase("cpp_foo", c);
    }
}

TEST_F(CppFoo, KeepsEveryDimensionOfEachInput)
{
    // The two inputs differ in rank, and the second is empty because of its zero dimension, so a
    // result built from rows and columns alone, or from the other input's shape, would show.
    ASSERT_FALSE(run("[d, n] = cpp_foo(ones(1, 2, 1, 3), true(2, 0, 3));"));
    auto doubled = std::dynamic_pointer_cast<types::Double>(session.variable("d"));
    auto negated = std::dynamic_pointer_cast<types::Bool>(session.variable("n"));
    ASSERT_TRUE(doubled && negated);
    EXPECT_FALSE(doubled->isComplex());
    // The vector is built from the array and its count, so the comparison covers the number of
    // dimensions as well as each size.
    EXPECT_EQ(std::vector<int>(doubled->getDimsArray(), doubled->getDimsArray() + doubled->getDims()),
              (std::vector<int>{1, 2, 1, 3}));
    EXPECT_EQ(std::vector<int>(negated->getDimsArray(), negated->getDimsArray() + negated->getDims()),
              (std::vector<int>{2, 0, 3}));
}

TEST_F(CppFoo, CountsOnlyZeroAsFalse)
{
    // The language makes only 0 and 1; another host may store any int.
    types::Double numbers(1, 3);
    types::Bool flags(1, 3);
    flags.set(0, 0);
    flags.set(1, 1);
    flags.set(2, -7);
    // The inputs are pointers to local objects, so the gateway must not delete them.
    std::vector<types::InternalType*> in{&numbers, &flags};
    std::vector<types::InternalType*> results;
    // The gateway is called directly, because a command could not pass a boolean that holds -7.
    const std::shared_ptr<const types::Function> registered =
        symbol::Context::getInstance()->getFunction(L"cpp_foo");
    ASSERT_NE(registered, nullptr);
    ASSERT_EQ(registered->objectGateway()(in, 2, results), types::Callable::OK);
    ASSERT_EQ(results.size(), 2u);
    // The results arrive as raw pointers that the caller must release. Handing them to owned frees
    // them when the test ends, even if an expectation below fails.
    std::vector<trevak::test::Value> owned(results.begin(), results.end());
    auto* negated = static_cast<types::Bool*>(results[1]);
    // The stored 0, 1 and -7 must become 1, 0 and 0. Computing 1 - value would pass for the first
    // two but give 8 for the last.
    EXPECT_EQ(negated->get(0), 1);
    EXPECT_EQ(negated->get(1), 0);
    EXPECT_EQ(negated->get(2), 0);
}

TEST_F(CppFoo, TranslatesItsMessagesInTheDefaultDomain)
{
    trevak::test::inFrench([&] {
        check("[d, n] = cpp_foo(f, f)",
              Failure(999, "cppfoo : Type erroné de l'argument d'entrée n°1 : une matrice réelle est attendue.\n"));
        check("[d, n] = cpp_foo(a, a)",
              Failure(999, "cppfoo : Type erroné de l'argument d'entrée n°2 : une matrice booléenne est attendue.\n"));
        // This message ends without a line break, unlike the two type errors above, and the
        // comparison is exact, so the difference must be kept in the translation too.
        check("cpp_foo(a, f)", Failure(78, "cppfoo : Nombre d'arguments de sortie incorrect : 2 attendu(s)."));
    });
}

}  // namespace
