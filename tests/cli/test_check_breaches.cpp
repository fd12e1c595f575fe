// kalorix --check on what a gateway breaks: the host's error 998, which
// passes only where a "#>!" line expects it and which --update writes only
// there, and the C-heap bytes a block keeps each time it runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "kalorix_process.hxx"
#include "script_folder.hxx"

namespace
{

namespace fs = std::filesystem;
using trevak::test::cHeapNote;
using trevak::test::kalorix;

using CheckBreaches = trevak::test::ScriptFolder;

const std::string noOutput2 = "error 998: c_sum6: The gateway gave no value for output 2.";
const std::string unmarked = ": \"" + noOutput2 + "\": a gateway broke its contract, and no \"#>!\" line expects it\n";

TEST_F(CheckBreaches, ABrokenContractPassesWhereAMarkedLineExpectsItAlone)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::string reports;  // before the summary, each after the file's name
    };
    const Case cases[] = {
        {"marked.kal", "[a, b] = c_sum6(1, 2)\n#>! " + noOutput2 + "\n", ""},
        {"unmarked.kal", "[a, b] = c_sum6(1, 2)\n#> " + noOutput2 + "\n", ":2" + unmarked},
        // Among other lines, each line of its own.
        {"among.kal",
         "c_sum(1, 2)\n[a, b] = c_sum6(1, 2)\nc_sub(1, 2)\n#> ans = 3\n#> " + noOutput2 + "\n#> ans = -1\n",
         ":5" + unmarked},
        {"among_marked.kal",
         "c_sum(1, 2)\n[a, b] = c_sum6(1, 2)\nc_sub(1, 2)\n#> ans = 3\n#>! " + noOutput2 + "\n#> ans = -1\n", ""},
        // A mark where no contract was broken.
        {"no_breach.kal", "c_sum(1, 1)\n#>! ans = 2\n",
         ":2: \"#>!\" expects an error 998, a broken contract, and none was shown\n"},
        {"nothing.kal", "c_sum(1, 1);\n#>! " + noOutput2 + "\n", ":2: expected \"" + noOutput2 + "\" got nothing\n"},
        // A block that differs otherwise gets that one report.
        {"other_text.kal", "[a, b] = c_sum6(1, 2)\n#>! error 998: c_sum6: something else.\n",
         ":2: expected \"error 998: c_sum6: something else.\" got \"" + noOutput2 + "\"\n"},
        {"unexpected.kal", "[a, b] = c_sum6(1, 2)\n", ":1: expected nothing got \"" + noOutput2 + "\"\n"},
        // A reference's examples, in Markdown.
        {"reference.md", "Asked for two:\n\n    [a, b] = c_sum6(1, 2)\n    #>! " + noOutput2 + "\n", ""},
        {"reference_unmarked.md", "Asked for two:\n\n    [a, b] = c_sum6(1, 2)\n    #> " + noOutput2 + "\n",
         ":4" + unmarked},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string file = script(c.name, c.text);
        const trevak::test::Run run = kalorix({"--check", file});
        const std::string reports = c.reports.empty() ? "" : file + c.reports;
        EXPECT_EQ(run.out, reports + (c.reports.empty() ? "1 of 1 checked scripts passed\n"
                                                        : "0 of 1 checked scripts passed\n"));
        EXPECT_EQ(run.status, c.reports.empty() ? 0 : 1);
        EXPECT_EQ(run.err, cHeapNote);
    }
}

// --update leaves a file that shows a broken contract unmarked as it was,
// naming the statement; a marked one it writes again, marked.
TEST_F(CheckBreaches, UpdateWritesABrokenContractWhereAMarkedLineExpectedIt)
{
    const std::string refused[] = {
        "c_sum(3, 8)\n[a, b] = c_sum6(1, 2)\n",
        "c_sum(3, 8)\n#> ans = 11\n[a, b] = c_sum6(1, 2)\n#> " + noOutput2 + "\n",
        "c_sum(3, 8)\n#> ans = 12\n[a, b] = c_sum6(1, 2)\n#> ans = 1\n",
    };
    const int lines[] = {2, 4, 4};
    for (std::size_t k = 0; k < std::size(refused); ++k)
    {
        SCOPED_TRACE(refused[k]);
        const std::string file = script("refused.kal", refused[k]);
        const trevak::test::Run run = kalorix({"--check", "--update", file});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, file + ":" + std::to_string(lines[k]) + ": \"" + noOutput2 +
                               "\": a gateway broke its contract; not written, as no \"#>!\" line expects it\n"
                               "0 of 1 checked scripts updated\n");
        EXPECT_EQ(contents(file), refused[k]);
    }

    const std::string file =
        script("marked.kal", "c_sum(3, 8)\n#> ans = 12\n[a, b] = c_sum6(1, 2)\n#>! error 998: once said otherwise\n");
    const trevak::test::Run update = kalorix({"--check", "--update", file});
    EXPECT_EQ(update.out, "1 of 1 checked scripts updated\n");
    EXPECT_EQ(update.status, 0);
    EXPECT_EQ(contents(file), "c_sum(3, 8)\n#> ans = 11\n[a, b] = c_sum6(1, 2)\n#>! " + noOutput2 + "\n");
    EXPECT_EQ(kalorix({"--check", file}).status, 0);
}

// The broken toolbox's gateways that keep what they take from the C heap,
// each on its own path, fail the block that runs them; one that keeps a
// block from its first call on for the next, a cache, passes, as a value
// that a variable holds does, however it grows.
TEST_F(CheckBreaches, NamesTheCHeapBytesABlockKeepsEachTimeItRuns)
{
    const std::string file =
        script("leaks.kal", "link(\"" BROKEN_LIBRARY "\", \"broken_gateways\", "
                            "[\"forgetful\" \"dropping\" \"labelling\" \"caching\"]);\n"  // 1
                            "forgetful(512)\n"                                            // 2
                            "#> ans = 512\n"
                            "labelling(\"a\")\n"  // 4
                            "#> error 999: labelling: Doubles expected.\n"
                            "labelling(2)\n"
                            "#> ans = 2\n"
                            "inject_fault(1);\n"
                            "dropping(1)\n"  // 9
                            "#> error 26: dropping: No more memory.\n"
                            "dropping(1)\n"
                            "#> ans = 1\n"
                            "caching(3)\n"
                            "#> ans = 3\n"
                            "caching(4)\n"
                            "#> ans = 4\n"
                            "x = 1;\n"
                            "x = [x x]\n"
                            "#> x = 1x2 double\n"
                            "#>   1 1\n");
    const trevak::test::Run run = kalorix({"--no-toolbox", "--check", file});
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer's allocator counts no bytes, and its leak checker finds
    // the three leaks at the end of the file instead.
    EXPECT_TRUE(run.err.starts_with(cHeapNote)) << run.err;
    for (const char* gateway : {"in forgetful ", "in dropping ", "in labelling "})
    {
        EXPECT_NE(run.err.find(gateway), std::string::npos) << gateway;
    }
    EXPECT_EQ(run.err.find("in caching "), std::string::npos);
    EXPECT_EQ(run.out, file + ": LeakSanitizer reported leaks, on standard error\n0 of 1 checked scripts passed\n");
    GTEST_SKIP() << "the allocator serving malloc counts no bytes";
#endif
    EXPECT_EQ(run.err, cHeapNote);
    if (!cHeapNote.empty())
    {
        EXPECT_EQ(run.out, "1 of 1 checked scripts passed\n");
        GTEST_SKIP() << "the allocator serving malloc counts no bytes";
    }
    EXPECT_EQ(run.out, file + ":2: 512 C-heap byte(s) left behind each time it runs\n" +  //
                           file + ":4: 32 C-heap byte(s) left behind each time it runs\n" +  //
                           file + ":9: 64 C-heap byte(s) left behind each time it runs\n"
                                  "0 of 1 checked scripts passed\n");
    EXPECT_EQ(run.status, 1);
}

// What the toolbox's seventeen functions take, its loader, and a first
// translation keep for later runs is no leak: a file of each passes, written
// by --update and checked again.
TEST_F(CheckBreaches, KeptForLaterRunsIsNoLeak)
{
    const std::string calls = "c_sum(3, 8)\nc_sub(3, 8)\nc_sum(\"a\", 1)\nc_sub(1)\n"
                              "c_multiplybypi([1 2; 3 4])\nc_multiplybypi(\"a\")\n"
                              "[d, n] = foo([1 2; 3 4], [true false; false true])\n[d, n] = foo([1 2], [true])\n"
                              "c_error()\nc_error(1)\nc_error6()\nc_error6(1, 2)\n"
                              "c_sum6(2, 3)\nc_sub6(2, 3)\nc_sum6(\"a\", 3)\n"
                              "c_multiplybypi6([1 2; 3 4])\nc_multiplybypi6(ones(2, 2, 2))\n"
                              "[d, n] = foo6([1 2; 3 4], [true false; false true])\nd = foo6([1 2], [true false])\n"
                              "[d, n] = foo6([1 2], [true])\n"
                              "cpp_find(\"hello world\", \"world\")\ncpp_find(\"hello\", 1)\n"
                              "cpp_error()\ncpp_error(1, 2)\n"
                              "[d, n] = cpp_foo([1 2; 3 4], [true false; false true])\n[d, n] = cpp_foo(1)\n"
                              "cpp_sum(2, 3)\ncpp_sub(2, 3)\ncpp_sum(true, 1)\n"
                              "cpp_multiplybypi(ones(2, 2, 2))\ncpp_multiplybypi(\"a\")\n"
                              "fortran_sum(3, 8)\nfortran_sum([1 2], 3)\n";
    // The loader, with what it names beside it, as in the toolbox's folder.
    const fs::path toolbox = TREVAK_TOOLBOX_DIR;
    for (const fs::directory_entry& entry : fs::directory_iterator(toolbox))
    {
        if (entry.path().filename() != "loader.kal")
        {
            fs::create_symlink(entry.path(), folder.path / entry.path().filename());
        }
    }
    const std::string loader = contents((toolbox / "loader.kal").string());
    struct Case
    {
        const char* name;
        std::string text;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"functions.kal", calls, {}},
        {"fonctions.kal", "# language: fr\n" + calls, {}},
        {"loaded.kal", loader + "c_sum(1, 2)\ncpp_sum(1, 2)\nfortran_sum(1, 2)\nhelp(\"c_sum\");\n", {"--no-toolbox"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string file = script(c.name, c.text);
        const std::pair<std::vector<std::string>, std::string> runs[] = {
            {{"--check", "--update", file}, "1 of 1 checked scripts updated\n"},
            {{"--check", file}, "1 of 1 checked scripts passed\n"},
        };
        for (const auto& [mode, summary] : runs)
        {
            std::vector<std::string> args = c.options;
            args.insert(args.end(), mode.begin(), mode.end());
            const trevak::test::Run run = kalorix(args);
            EXPECT_EQ(run.out, summary);
            EXPECT_EQ(run.err, cHeapNote);
            EXPECT_EQ(run.status, 0);
        }
        EXPECT_NE(contents(file).find("#> "), std::string::npos);
    }
}

}  // namespace
