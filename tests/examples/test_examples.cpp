// The examples a newcomer runs first: the tour gives every result without an
// error, the error script shows every error in order.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kalorix_process.hxx"

namespace
{

using trevak::test::kalorix;
using trevak::test::tokens;

const std::string tour = TREVAK_SOURCE_DIR "/examples/tour.kal";
const std::string errors = TREVAK_SOURCE_DIR "/examples/errors.kal";

// The "error N: ..." lines of a run, without what may follow each to say where.
std::vector<std::string> errorLines(const std::string& err)
{
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
    {
        // Searching backwards from position 0 can match only there, so this is a prefix test: a
        // line with "error " further in is left out.
        if (line.rfind("error ", 0) == 0)
        {
            lines.push_back(line);
        }
    }
    return lines;
}

// The run must end with status 0 and write nothing to err; the output is then checked by
// fragments, so the tour may print more than is listed here.
TEST(Examples, TourShowsEveryResultOnTheThreeInterfaces)
{
    const trevak::test::Run run = kalorix({tour}, "", trevak::test::untranslatedEnvironment);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::string out = tokens(run.out);
    // Most fragments span several lines, so order and adjacency count inside them but not between
    // fragments, as each search starts again at the top of the output. The text has to be in the
    // form tokens returns. For example, the third is pi times 1, 2, 3 and 4, row by row, and
    // 0.30000000000000004 is what 0.1 + 0.2 gives in doubles.
    const char* const shown[] = {
        "ans = 11\nans = -5\nx = 0.30000000000000004\nans = Inf\n",          // stack
        "ans = Inf\nans = 11\nans = -5\nans = 11\nans = -5\nans = 11\n",       // value, object, Fortran
        "ans = 2x2 double\n3.141592653589793 6.283185307179586\n9.42477796076938 12.566370614359172\n",
        "ans = 2x2x2 double\n(:, :, 1)\n",
        "d = 2x2 double\n2 4\n6 8\nn = 2x2 boolean\nfalse true\ntrue false\n",
        "d = 1x3 double\n2 4 6\nn = 1x3 boolean\nfalse false true\nd = 1x3 double\n2 4 6\nd = 1x2 double\n",
        "ans = 4\nans = 0\nans = -1",
    };
    for (const char* text : shown)
    {
        EXPECT_NE(out.find(text), std::string::npos) << "missing:\n" << text << "\nin:\n" << out;
    }
}

TEST(Examples, ErrorScriptShowsEveryErrorWithKeepGoing)
{
    // In the order the script raises them, one entry per error: two equal lines in a row, as for
    // multiplybypi6, stand for two errors. In this list 77 goes with a wrong number of inputs, 78
    // with a wrong number of outputs and 999 with the rest: types, sizes and a gateway's own
    // message.
    const std::vector<std::string> expected = {
        "error 77: c_sum: Wrong number of input argument(s): 2 expected.",
        "error 77: c_sub: Wrong number of input argument(s): 2 expected.",
        "error 78: c_sum: Wrong number of output argument(s): 1 expected.",
        "error 999: c_sum: Wrong type for input argument #1: A scalar expected.",
        "error 999: c_sub: Wrong size for input argument #2: A scalar expected.",
        "error 77: csum6: Wrong number of input argument(s): 2 expected.",
        "error 999: csub6: Wrong type for input argument #2: A scalar expected.",
        "error 77: cpp_sum: Wrong number of input argument(s): 2 expected.",
        "error 78: cpp_sub: Wrong number of output argument(s): 1 expected.",
        "error 999: cpp_sum: Wrong type for input argument #1: A scalar expected.",
        "error 999: fortran_sum: Wrong type for input argument #2: A scalar expected.",
        "error 999: fortran_sum: Wrong size for input argument #1: A scalar expected.",
        "error 999: c_multiplybypi: Wrong type for input argument #1: A matrix expected.",
        "error 999: multiplybypi6: Wrong type for input argument #1: A double matrix expected.",
        "error 999: multiplybypi6: Wrong type for input argument #1: A double matrix expected.",
        "error 77: cppmultiplybypi: Wrong number of input argument(s): 1 expected.",
        "error 999: cppmultiplybypi: Wrong type for input argument #1: A matrix expected.",
        "error 999: foo: Wrong type for input argument #1: A real matrix expected.",
        "error 999: foo: Wrong type for input argument #2: A boolean matrix expected.",
        "error 999: foo: Wrong size for input arguments: Same size expected.",
        "error 999: foo6: Wrong size for input arguments: Same size expected.",
        "error 78: cppfoo: Wrong number of output argument(s): 2 expected.",
        "error 77: cpp_find: Wrong number of input argument(s): 2 expected.",
        "error 999: cpp_find: Wrong type for input argument #1: string expected.",
        "error 999: cpp_find: Wrong size for input argument #1: string expected.",
        "error 999: c_error: Yeah! 1 is a good number of arguments but I prefer fail, sorry.",
        "error 999: c_error: I'm waiting for only one argument.",
        "error 999: cerror6: Yeah! 1 is a good number of arguments but I prefer fail, sorry.",
        "error 999: cerror6: I'm waiting for only one argument.",
        "error 999: cerror: Yeah! 1 is a good number of arguments but I prefer fail, sorry.",
        "error 999: cerror: I'm waiting for only one argument.",
    };
    const trevak::test::Run run = kalorix({"--keep-going", errors}, "", trevak::test::untranslatedEnvironment);
    // Going on to the end does not hide the failures: the status is still 1. Nothing may reach
    // out, so a call in the script that printed a result would fail the test.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // Whole vectors are compared, so a missing, extra or reordered error fails as well as a
    // changed text.
    EXPECT_EQ(errorLines(run.err), expected);
}

TEST(Examples, ErrorScriptStopsAtItsFirstErrorWithoutKeepGoing)
{
    const trevak::test::Run run = kalorix({errors}, "", trevak::test::untranslatedEnvironment);
    EXPECT_EQ(run.status, 1);
    // The same script without the option: a second error line would make the vectors differ in
    // length, so this also checks that nothing after the first error reported one.
    EXPECT_EQ(errorLines(run.err),
              std::vector<std::string>{"error 77: c_sum: Wrong number of input argument(s): 2 expected."});
}

}  // namespace
