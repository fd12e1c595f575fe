// foo through the host: both outputs, every misuse with its exact report in
// the order of the checks, every failure of a host operation or of its own
// storage.
#include "little_memory.hxx"
#include "host_values.hxx"
#include "toolbox_session.hxx"

namespace
{

using trevak::test::Error;
using trevak::test::Expect;
using trevak::test::Failure;
using trevak::test::Result;

// Calls foo from session statements that ask for two outputs: the first input doubled and the
// second negated. The table covers results and errors through check, which looks at the first
// output or the error, while the second output is read back from the variable n. The other tests
// go where plain statements cannot: boolean values other than 0 and 1, host operations that fail,
// and storage that runs out. SetUp defines the inputs shared by the statements.
class Foo : public trevak::test::ToolboxSession
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(run("a = [1 2; 3 4]; b = [true false; false true]; z = complex([1 2], [3 4]); "
                         "s = \"text\"; e = [];"));
        watched = {"a", "b", "z", "s", "e"};
    }
};

struct Case
{
    const char* call;
    // What the call gives as output 1, or the error it must report instead.
    Expect doubled;
    const char* negated;  // output 2 as shown, when the call succeeds
};

// Each message ends with a newline that belongs to the expected text, as the comparison is exact.
const char* const realMessage = "foo: Wrong type for input argument #1: A real matrix expected.\n";
const char* const booleanMessage = "foo: Wrong type for input argument #2: A boolean matrix expected.\n";
const char* const sizeMessage = "foo: Wrong size for input arguments: Same size expected.\n";
const char* const inputsMessage = "foo: Wrong number of input argument(s): 2 expected.\n";

// The failing rows follow the order of the checks: input count, output count, type of input 1,
// type of input 2, sizes. Empty inputs are valid as long as their shapes agree, so 0x0 and 0x2
// give empty results of that same shape.
const Case cases[] = {
    {"[d, n] = foo(a, b)", Result("2x2 double\n2 4\n6 8"), "2x2 boolean\nfalse true\ntrue false"},
    {"[d, n] = foo([-1.5 0.25 -0], [false false true])", Result("1x3 double\n-3 0.5 -0"), "1x3 boolean\ntrue true false"},
    {"[d, n] = foo([1e308; NaN], [true; true])", Result("2x1 double\nInf\nNaN"), "2x1 boolean\nfalse\nfalse"},
    {"[d, n] = foo(7, false)", Result("14"), "true"},
    {"[d, n] = foo(e, false(0, 0))", Result("0x0 double"), "0x0 boolean"},
    {"[d, n] = foo(zeros(0, 2), true(0, 2))", Result("0x2 double"), "0x2 boolean"},
    {"[d, n] = foo(a)", Failure(77, inputsMessage), nullptr},
    {"[d, n] = foo(a, b, b)", Failure(77, inputsMessage), nullptr},
    {"d = foo(a, b)", Failure(78, "foo: Wrong number of output argument(s): 2 expected.\n"), nullptr},
    {"[d, n, m] = foo(a, b)", Failure(78, "foo: Wrong number of output argument(s): 2 expected.\n"), nullptr},
    {"[d, n] = foo(z, b)", Failure(999, realMessage), nullptr},
    {"[d, n] = foo(b, b)", Failure(999, realMessage), nullptr},  // input 2 not looked at
    {"[d, n] = foo(s, s)", Failure(999, realMessage), nullptr},
    {"[d, n] = foo(a, a)", Failure(999, booleanMessage), nullptr},
    {"[d, n] = foo(a, s)", Failure(999, booleanMessage), nullptr},
    {"[d, n] = foo([1 2], s)", Failure(999, booleanMessage), nullptr},  // types before sizes
    {"[d, n] = foo(zeros(2, 3), true(3, 2))", Failure(999, sizeMessage), nullptr},  // same count, other shape
    {"[d, n] = foo(a, [true; false])", Failure(999, sizeMessage), nullptr},
    {"[d, n] = foo(e, true)", Failure(999, sizeMessage), nullptr},
};

TEST_F(Foo, GivesBothResultsOrItsExactError)
{
    for (const Case& c : cases)
    {
        check(c.call, c.doubled);
        if (c.negated != nullptr)
        {
            // The call itself assigned n, so this has to come after check.
            EXPECT_EQ(shown("n"), c.negated) << c.call;
        }
    }
}

TEST_F(Foo, TakesOnlyAStoredOneAsTrue)
{
    // The values 7 and -1 are neither 0 nor 1. Only the stored 1 counts as true and is negated to
    // false; 0, 7 and -1 all give true.
    session.setVariable("odd", trevak::test::booleans(1, 4, {1, 0, 7, -1}));
    watched.push_back("odd");
    check("[d, n] = foo([1 2 3 4], odd)", Result("1x4 double\n2 4 6 8"));
    EXPECT_EQ(shown("n"), "1x4 boolean\nfalse true true true");
}

TEST_F(Foo, ReportsEveryFailureOfAHostOperation)
{
    // Each input is looked up and read before the next one is touched. The outputs come last, at
    // positions 3 and 4 because the two inputs hold 1 and 2.
    const std::vector<Error> want = {
        {21, "foo: No variable at position 1."},
        {23, "foo: Unable to read the variable at position 1."},
        {21, "foo: No variable at position 2."},
        {23, "foo: Unable to read the variable at position 2."},
        {26, "foo: No more memory for the variable at position 3."},
        {26, "foo: No more memory for the variable at position 4."},
    };
    // The whole list is compared in order, so a host operation added to foo, dropped from it or
    // moved changes what must be listed here.
    EXPECT_EQ(walkFaults("[d, n] = foo(a, b)"), want);
}

TEST_F(Foo, InLittleMemoryReportsTheScratchStorageItCannotHave)
{
    if (!trevak::test::kLittleMemoryWorks)
    {
        GTEST_SKIP() << "no address-space limit under the sanitizers";
    }
    // 128 MiB of doubles, then 64 MiB of booleans to find: 16 MiB of room has
    // neither, 160 MiB the doubles but not the booleans, 96 MiB the booleans
    // but not the doubles (what it took must still go back: valgrind's leak
    // check sees it)
    ASSERT_FALSE(run("x = zeros(4096, 4096); y = false(4096, 4096);"));
    // Shifting by 20 turns MiB into bytes. Each input has 4096 * 4096 = 16777216 elements, which
    // makes 128 MiB at 8 bytes each and 64 MiB at 4 bytes each.
    for (std::size_t room : {std::size_t{16} << 20, std::size_t{160} << 20, std::size_t{96} << 20})
    {
        EXPECT_TRUE(trevak::test::withLittleMemory(room, [&] {
            const std::optional<Error> error = run("[d, n] = foo(x, y);");
            // A call that succeeds gives no error and so counts as a failed check.
            return error && *error == Error{999, "foo: No more memory.\n"};
        })) << room;
    }
}

// What foo took before its second block failed goes back: once its inputs
// are gone too, the whole room is there again, for the inputs made anew and
// one more value the size of foo's doubles. Only foo's own error appears.
TEST_F(Foo, InLittleMemoryGivesBackWhatItTookBeforeRunningOut)
{
    if (!trevak::test::kLittleMemoryWorks || !trevak::test::roomIsTheProgramsOwn())
    {
        GTEST_SKIP() << "no address-space limit under the sanitizers, and none that is the program's alone under "
                        "valgrind";
    }
    // 160 MiB of room: foo's 128 MiB of doubles, not its 64 MiB of booleans
    ASSERT_FALSE(run("x = zeros(4096, 4096); y = false(4096, 4096);"));
    EXPECT_TRUE(trevak::test::withLittleMemory(std::size_t{160} << 20, [&] {
        return run("[d, n] = foo(x, y);") == Error{999, "foo: No more memory.\n"} && !run("x = []; y = [];") &&
               !run("x = zeros(4096, 4096); y = false(4096, 4096); w = zeros(4096, 4096);");
    }));
}

TEST_F(Foo, TranslatesItsMessagesInTheDefaultDomain)
{
    trevak::test::inFrench([&] {
        check("[d, n] = foo(b, b)",
              Failure(999, "foo : Type erroné de l'argument d'entrée n°1 : une matrice réelle est attendue.\n"));
        check("[d, n] = foo(a, a)",
              Failure(999, "foo : Type erroné de l'argument d'entrée n°2 : une matrice booléenne est attendue.\n"));
        // The scalar true passes the type check and fails only on its 1x1 size against 2x2.
        check("[d, n] = foo(a, true)",
              Failure(999, "foo : Taille erronée des arguments d'entrée : la même taille est attendue.\n"));
    });
}

}  // namespace
