// kalorix --fault-walk: every failure path of a statement, one step per
// fallible host operation, on the toolbox (which holds) and on a toolbox of
// the tests' own that breaks the contract in each way the walk names.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "kalorix_process.hxx"
#include "temp_folder.hxx"

namespace
{

using trevak::test::kalorix;
using trevak::test::untranslatedEnvironment;

TEST(FaultWalk, NamesEachFailedOperationAndWhatWasReported)
{
    const trevak::test::Run run = kalorix({"--fault-walk", "-e", "c_sum(3, 8)"}, "", untranslatedEnvironment);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "line 1: c_sum(3, 8): 5 fallible operations; clean run: a result\n"
              "  1/5 held: c_sum: getVarAddressFromPosition(1) failed; error 21 \"c_sum: No variable at position 1.\"\n"
              "  2/5 held: c_sum: getVarAddressFromPosition(2) failed; error 21 \"c_sum: No variable at position 2.\"\n"
              "  3/5 held: c_sum: getScalarDouble(input 1) failed; "
              "error 999 \"c_sum: Wrong size for input argument #1: A scalar expected.\"\n"
              "  4/5 held: c_sum: getScalarDouble(input 2) failed; "
              "error 999 \"c_sum: Wrong size for input argument #2: A scalar expected.\"\n"
              // c_sum does not look at its creation: the host's own report holds the step.
              "  5/5 held: c_sum: createScalarDouble(3, 11) failed; "
              "error 26 \"c_sum: No more memory for the variable at position 3.\"\n"
              "fault walk: 1 statement, 5 steps, 5 held, 0 breached\n");
    EXPECT_EQ(run.err, "");
}

TEST(FaultWalk, EveryToolboxFunctionHolds)
{
    const char* script = "c_sum(3, 8)\n"
                         "c_sub(3, 8)\n"
                         "c_multiplybypi([1 2; 3 4])\n"
                         "[d, n] = foo([1 2; 3 4], [true false; false true])\n"
                         "c_error()\n"
                         "c_error6()\n"
                         "c_sum6(2, 3)\n"
                         "c_sub6(2, 3)\n"
                         "c_multiplybypi6([1 2; 3 4])\n"
                         "[d, n] = foo6([1 2; 3 4], [true false; false true])\n"
                         "cpp_find(\"hello world\", \"world\")\n"
                         "cpp_error()\n"
                         "[d, n] = cpp_foo([1 2; 3 4], [true false; false true])\n"
                         "cpp_sum(2, 3)\n"
                         "cpp_sub(2, 3)\n"
                         "cpp_multiplybypi([1 2; 3 4])\n"
                         "fortran_sum(3, 8)\n"
                         // Several calls in one statement: the steps count over all of them.
                         "c_sum(c_sub(1, 2), cpp_sum(3, 4))\n";
    const trevak::test::Run run = kalorix({"--fault-walk", "-e", script}, "", untranslatedEnvironment);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.find("BREACH"), std::string::npos) << run.out;
    std::smatch summary;
    ASSERT_TRUE(std::regex_search(run.out, summary,
                                  std::regex("\nfault walk: 18 statements, ([0-9]+) steps, ([0-9]+) held, 0 breached\n$")))
        << run.out;
    EXPECT_EQ(summary[1], summary[2]);
    // Each statement that reaches the host's fallible operations is walked, the last through both its calls.
    EXPECT_NE(run.out.find("line 11: cpp_find(\"hello world\", \"world\"): 13 fallible operations"), std::string::npos);
    EXPECT_NE(run.out.find("line 18: c_sum(c_sub(1, 2), cpp_sum(3, 4)): "), std::string::npos);
    EXPECT_NE(run.out.find(" held: c_sub: getVarAddressFromPosition(1) failed"), std::string::npos);
    EXPECT_NE(run.out.find(" held: c_sum: createScalarDouble(3, 6) failed"), std::string::npos);
}

TEST(FaultWalk, ReadsScriptsFromFilesAndStandardInput)
{
    const trevak::test::TempFolder folder;
    const std::string file = (folder.path / "walk.kal").string();
    std::ofstream(file) << "x = 3;\n# a comment\nc_sum6(x, 1);\n";
    const std::string want = "line 1: x = 3: 0 fallible operations; clean run: a result\n"
                             "line 3: c_sum6(x, 1): 3 fallible operations; clean run: a result\n"
                             "  1/3 held: c_sum6: kalorix_internal_getDouble_safe(input 1) failed; "
                             "error 999 \"csum6: Unable to read input argument #1.\"\n"
                             "  2/3 held: c_sum6: kalorix_internal_getDouble_safe(input 2) failed; "
                             "error 999 \"csum6: Unable to read input argument #2.\"\n"
                             "  3/3 held: c_sum6: kalorix_internal_createDouble_safe(4) failed; "
                             "error 999 \"csum6: No more memory.\"\n"
                             "fault walk: 2 statements, 3 steps, 3 held, 0 breached\n";
    const trevak::test::Run fromFile = kalorix({"--fault-walk", file}, "", untranslatedEnvironment);
    EXPECT_EQ(fromFile.status, 0);
    EXPECT_EQ(fromFile.out, want);
    const trevak::test::Run fromInput =
        kalorix({"--fault-walk", "-"}, "x = 3;\n# a comment\nc_sum6(x, 1);\n", untranslatedEnvironment);
    EXPECT_EQ(fromInput.status, 0);
    EXPECT_EQ(fromInput.out, want);

    const trevak::test::Run syntax = kalorix({"--fault-walk", "-e", "c_sum(3,"}, "", untranslatedEnvironment);
    EXPECT_EQ(syntax.status, 1);
    EXPECT_EQ(syntax.out.rfind("error 2: line 1, column ", 0), 0u) << syntax.out;
}

// The lines of a report that contain every one of parts.
std::vector<std::string> linesWith(const std::string& report, std::initializer_list<const char*> parts)
{
    std::vector<std::string> found;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);)
    {
        bool all = true;
        for (const char* part : parts)
        {
            all = all && line.find(part) != std::string::npos;
        }
        if (all)
        {
            found.push_back(line);
        }
    }
    return found;
}

TEST(FaultWalk, NamesEachBreachOfABrokenToolbox)
{
    const std::string script = "link(\"" BROKEN_LIBRARY "\", \"broken_gateways\", "
                               "[\"leaky_length\" \"lax_sum\" \"blind_first\" \"hoarding\"]);\n"
                               "leaky_length(\"abc\")\n"
                               "lax_sum(1, 2)\n"
                               "blind_first([5 6])\n"
                               "hoarding()\n";
    const trevak::test::Run run = kalorix({"--no-toolbox", "--fault-walk", "-e", script}, "", untranslatedEnvironment);
    EXPECT_EQ(run.status, 1);
    const char* breached[] = {
        // A host-heap block kept on the path of a failed read.
        "  5/6 BREACH: leaky_length: getMatrixOfString(input 1, [3], [block 1]) failed; "
        "error 23 \"leaky_length: Unable to read the variable at position 1.\"; 1 host-heap block left behind",
        // A result given after failed reads.
        "  3/5 BREACH: lax_sum: getScalarDouble(input 1) failed; no error reported; "
        "a result given although the operation failed",
        "  4/5 BREACH: lax_sum: getScalarDouble(input 2) failed; no error reported; "
        "a result given although the operation failed",
    };
    for (const char* line : breached)
    {
        EXPECT_EQ(linesWith(run.out, {line}).size(), 1u) << line << "\nin\n" << run.out;
    }
    // Failures the broken gateways do handle still hold.
    EXPECT_EQ(linesWith(run.out, {" held: leaky_length: MyHeapAlloc(4, broken_gateways:1) failed; error 999"}).size(),
              1u)
        << run.out;
    // A crash ends its step only: the walk goes on to the next one.
    EXPECT_EQ(linesWith(run.out, {"/2 BREACH: blind_first: kalorix_internal_getDoubleArray_safe(input 1) failed; "})
                  .size(),
              1u)
        << run.out;
    EXPECT_EQ(linesWith(run.out, {"/2 held: blind_first: kalorix_internal_createDouble_safe(5) failed; error 998"})
                  .size(),
              1u)
        << run.out;
    // A value the object gateway made and kept when its block could not be had.
    EXPECT_EQ(linesWith(run.out, {" BREACH: hoarding: MyHeapAlloc(8, broken_gateways:3) failed; "
                                  "error 999 \"hoarding: No more memory.\"; 1 value left behind"})
                  .size(),
              1u)
        << run.out;
    EXPECT_EQ(linesWith(run.out, {"fault walk: 5 statements, ", " breached"}).size(), 1u) << run.out;
    EXPECT_EQ(linesWith(run.out, {"fault walk: 5 statements, ", ", 0 breached"}).size(), 0u) << run.out;
}

}  // namespace
