// The functions of trevak_cpp as a user sees them from the kalorix command.
#include <gtest/gtest.h>

#include "kalorix_process.hxx"

namespace
{

using trevak::test::expectAsShown;
using trevak::test::kalorix;
using trevak::test::Script;

// Runs toolbox statements through the kalorix command and compares its exit status, output and
// error text with what each row lists. A failing row expects status 1 and no output. The last row
// shows that a failed assignment ends the script: the x on its second line prints nothing and adds
// no second error. The French test calls kalorix directly, because it needs its own options and
// environment.
const Script scripts[] = {
    {"cpp_find(\"hello world\", \"world\")", 0, "ans = 6", ""},
    {"cpp_find(\"hello world\", \"moon\")", 0, "ans = -1", ""},
    {"cpp_sum(2, 3)\ncpp_sub(2, 3)", 0, "ans = 5\nans = -1", ""},
    {"cpp_multiplybypi([1 2 0])", 0, "ans = 1x3 double\n3.141592653589793 6.283185307179586 0", ""},
    {"[d, n] = cpp_foo(ones(2, 2, 2), [true false])", 0,
     "d = 2x2x2 double\n(:, :, 1)\n2 2\n2 2\n(:, :, 2)\n2 2\n2 2\nn = 1x2 boolean\nfalse true", ""},
    {"cpp_error(1)", 1, "", "error 999: cerror: Yeah! 1 is a good number of arguments but I prefer fail, sorry."},
    {"cpp_find([\"a\" \"b\"; \"c\" \"d\"], \"a\")", 1, "",
     "error 999: cpp_find: Wrong size for input argument #1: string expected."},
    {"cpp_foo(1, true)", 1, "", "error 78: cppfoo: Wrong number of output argument(s): 2 expected."},
    {"x = cpp_sum(1, \"a\")\nx", 1, "", "error 999: cpp_sum: Wrong type for input argument #2: A scalar expected."},
};

TEST(CppFromKalorix, ShowsResultsAndErrorsAsAUserSeesThem)
{
    expectAsShown(scripts);
}

TEST(CppFromKalorix, SpeaksFrenchInBothDomains)
{
    // With --keep-going the second statement runs although the first has failed, so one run shows
    // both reports, located at -:1 and -:2.
    const trevak::test::Run run = kalorix({"--keep-going", "-"}, "cpp_error(1)\ncpp_find(1, \"a\")",
                                          trevak::test::frenchEnvironment);
    // Going on after an error does not clear it: the status is still 1.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "error 999: cerror : Youpi ! 1 est un bon nombre d'arguments mais je préfère échouer, désolé.\n"
              "  at -:1\n"
              "error 999: cpp_find : Type erroné de l'argument d'entrée n°1 : une chaîne est attendue.\n"
              "  at -:2\n");
}

}  // namespace
