// The C and Fortran gateways as a user sees them: scripts run by the real
// kalorix binary, with what it prints and its exit status.
#include <gtest/gtest.h>

#include "kalorix_process.hxx"

namespace
{

using trevak::test::expectAsShown;
using trevak::test::Script;

// Runs small scripts through the host and compares the whole outcome, first with the usual
// messages and then in a French environment. An entry holds the script, the exit status, the
// expected output and the expected error: successes pair 0 with an empty error, failures pair 1
// with an empty output. Some errors arise before the gateway is reached: true(50000, 50000) asks
// for 2500000000 elements, above the limit of 2147483647, so the report names true. The link
// entries paste TREVAK_TOOLBOX_DIR between string literals, so it must itself be defined as a
// string literal.
const Script scripts[] = {
    {"c_multiplybypi([1 2; 3 4])", 0,
     "ans = 2x2 double\n3.141592653589793 6.283185307179586\n9.42477796076938 12.566370614359172", ""},
    {"c_multiplybypi(\"a\")", 1, "", "error 999: c_multiplybypi: Wrong type for input argument #1: A matrix expected."},
    {"c_multiplybypi(true(50000, 50000))", 1, "",
     "error 27: true: Too many elements: a value holds at most 2147483647."},
    {"[d, n] = foo([1 2; 3 4], [true false; false true])", 0,
     "d = 2x2 double\n2 4\n6 8\nn = 2x2 boolean\nfalse true\ntrue false", ""},
    {"d = foo([1 2], [true false])", 1, "", "error 78: foo: Wrong number of output argument(s): 2 expected."},
    {"[d, n] = foo([1 2], [true; false])", 1, "",
     "error 999: foo: Wrong size for input arguments: Same size expected."},
    {"c_error(1)", 1, "", "error 999: c_error: Yeah! 1 is a good number of arguments but I prefer fail, sorry."},
    {"c_error6()", 1, "", "error 999: cerror6: I'm waiting for only one argument."},
    {"c_sum6(2, 3)\nc_sub6(2, 3)", 0, "ans = 5\nans = -1", ""},
    {"c_sum6([1 2], 3)", 1, "", "error 999: csum6: Wrong type for input argument #1: A scalar expected."},
    {"c_multiplybypi6([1 2])", 0, "ans = 1x2 double\n3.141592653589793 6.283185307179586", ""},
    {"c_multiplybypi6(true)", 1, "",
     "error 999: multiplybypi6: Wrong type for input argument #1: A double matrix expected."},
    {"[d, n] = foo6([1 2], [true false])", 0, "d = 1x2 double\n2 4\nn = 1x2 boolean\nfalse true", ""},
    {"d = foo6([1 2], [true false])", 0, "d = 1x2 double\n2 4", ""},
    {"[d, n] = foo6(complex(1, 2), true)", 1, "",
     "error 999: foo6: Wrong type for input argument #1: A real matrix expected."},
    {"fortran_sum(2, 3)", 0, "ans = 5", ""},
    {"fortran_sum(2, \"a\")", 1, "", "error 999: fortran_sum: Wrong type for input argument #2: A scalar expected."},
    // link calls as an entry only what the library defines under its name
    {"link(\"" TREVAK_TOOLBOX_DIR "/libtrevak_c.so\", \"csum\", \"x\")", 1, "",
     "error 999: link: " TREVAK_TOOLBOX_DIR "/libtrevak_c.so does not define the entry csum itself."},
    {"link(\"" TREVAK_TOOLBOX_DIR "/libtrevak_c.so\", \"kal_csum6\", \"x\")", 1, "",
     "error 999: link: The entry of " TREVAK_TOOLBOX_DIR
     "/libtrevak_c.so must be named trevak_c, not kal_csum6."},
};

TEST(TrevakCScripts, ShowResultsAndErrorsAsAUserSeesThem)
{
    expectAsShown(scripts);
}

// The two multiplication messages are expected in English even under the French environment, so
// translating them would make this test fail. The other two entries show that the environment does
// take effect.
TEST(TrevakCScripts, TranslateAllButTheMultiplicationTypeMessages)
{
    // In the foo6 call the first [1 2] is a valid real matrix, so the report falls on argument 2,
    // where booleans are required. The accented text must match what the binary prints, so the
    // encoding of these literals matters.
    const Script translated[] = {
        {"c_error(1)", 1, "",
         "error 999: c_error : Youpi ! 1 est un bon nombre d'arguments mais je préfère échouer, désolé."},
        {"[d, n] = foo6([1 2], [1 2])", 1, "",
         "error 999: foo6 : Type erroné de l'argument d'entrée n°2 : une matrice booléenne est attendue."},
        {"c_multiplybypi(\"a\")", 1, "",
         "error 999: c_multiplybypi: Wrong type for input argument #1: A matrix expected."},
        {"c_multiplybypi6(\"a\")", 1, "",
         "error 999: multiplybypi6: Wrong type for input argument #1: A double matrix expected."},
    };
    // The second argument selects the French environment; the table above is run without it.
    expectAsShown(translated, trevak::test::frenchEnvironment);
}

}  // namespace
