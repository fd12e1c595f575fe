// kalorix --check: checked scripts that pass, each kind of mismatch, what a
// statement leaves behind, a file's language, --update, and misuse.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kalorix_process.hxx"
#include "temp_folder.hxx"

namespace
{

namespace fs = std::filesystem;
using trevak::test::kalorix;
using trevak::test::TempFolder;
using trevak::test::untranslatedEnvironment;

class Check : public ::testing::Test
{
protected:
    // A checked script of the folder, by its path.
    std::string script(const std::string& name, const std::string& text)
    {
        const fs::path file = folder.path / name;
        std::ofstream(file, std::ios::binary) << text;
        return file.string();
    }

    static std::string contents(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    TempFolder folder;
};

const std::string broken = BROKEN_LIBRARY;

TEST_F(Check, AScriptThatShowsWhatItSaysPasses)
{
    const std::string file = script("pass.kal",
                                    "# what each statement shows, in order\n"
                                    "c_sum(3, 8)\n"
                                    "#> ans = 11\n"
                                    "c_sum(\"a\", 1)\n"
                                    "#> error 999: c_sum: Wrong type for input argument #1: A scalar expected.\n"
                                    "x = [1 2; 3 4];\n"
                                    "[d, n] = foo(x, [true false; false true])\n"
                                    "#> d = 2x2 double\n"
                                    "#>     2   4\n"  // results by their tokens
                                    "#>  6 8\n"
                                    "#> n = 2x2 boolean\n"
                                    "#>   false true\n"
                                    "#>   true false\n"
                                    "y = c_sum(1, 2); y\n"
                                    "#> ans = 3\n");
    const trevak::test::Run run = kalorix({"--check", file});
    EXPECT_EQ(run.out, "1 of 1 checked scripts passed\n");
    EXPECT_EQ(run.err, trevak::test::cHeapNote);
    EXPECT_EQ(run.status, 0);
}

TEST_F(Check, EachMismatchIsOneReportWithItsLine)
{
    const std::string file = script("fail.kal",
                                    "c_sum(3, 8)\n"                                            // 1
                                    "#> ans = 12\n"                                            // 2
                                    "c_sub(3, 8)\n"                                            // 3
                                    "c_sum(1, 1)\n"                                            // 4
                                    "#> ans = -5\n"                                            // 5
                                    "c_sum(1)\n"                                               // 6
                                    "#> error 77: c_sum: Wrong number of input argument(s): 2 expected\n"  // 7: no period
                                    "c_sum(1, 2)\n"                                            // 8
                                    "#> ans = 3\n"                                             // 9
                                    "#> ans = 4\n"                                             // 10
                                    "c_sum(1, 2)\n"                                            // 11
                                    "c_sum(1\n");                                              // 12
    const trevak::test::Run run = kalorix({"--check", file});
    EXPECT_EQ(run.out,
              file + ":2: expected \"ans = 12\" got \"ans = 11\"\n" +
              file + ":4: expected nothing got \"ans = 2\"\n" +
              file + ":7: expected \"error 77: c_sum: Wrong number of input argument(s): 2 expected\" got "
                     "\"error 77: c_sum: Wrong number of input argument(s): 2 expected.\"\n" +
              file + ":10: expected \"ans = 4\" got nothing\n" +
              file + ":12: expected nothing got \"ans = 3\"\n" +
              "0 of 1 checked scripts passed\n");
    EXPECT_EQ(run.status, 1);
}

TEST_F(Check, ASyntaxErrorNamesTheFilesLine)
{
    const std::string file = script("syntax.kal", "c_sum(1, 2)\n#> ans = 3\n\nc_sum(1, [2 3\n");
    const trevak::test::Run run = kalorix({"--check", file});
    EXPECT_NE(run.out.find(file + ":4: expected nothing got \"error 2: line 5, column 1: "), std::string::npos)
        << run.out;
    EXPECT_EQ(run.status, 1);
}

// A statement that leaves a host-heap block or a value behind fails, even
// when it shows what it says.
TEST_F(Check, WhatAStatementLeavesBehindFails)
{
    const std::string file = script("leak.kal",
                                    "link(\"" + broken + "\", \"broken_gateways\", [\"leaky_length\" \"hoarding\"]);\n"
                                    "leaky_length(\"abc\")\n"
                                    "#> ans = 3\n"
                                    "inject_fault(5); leaky_length(\"abc\")\n"
                                    "#> error 23: leaky_length: Unable to read the variable at position 1.\n"
                                    "inject_fault(2); hoarding(1)\n"
                                    "#> error 999: hoarding: No more memory.\n"
                                    "hoarding(1)\n"
                                    "#> ans = 1\n");
    const trevak::test::Run run = kalorix({"--check", file});
    EXPECT_EQ(run.out, file + ":4: 1 host-heap block(s) left behind, taken at broken_gateways:1\n" + file +
                           ":6: 1 value(s) left behind that no variable holds\n" + "0 of 1 checked scripts passed\n");
    EXPECT_EQ(run.status, 1);
}

// A file names its language; without one its messages are untranslated,
// whatever the environment says.
TEST_F(Check, AFileNamesItsLanguage)
{
    const std::string french = script("fr.kal",
                                      "# language: fr\n"
                                      "c_sum(\"a\", 1)\n"
                                      "#> error 999: c_sum : Type erroné de l'argument d'entrée n°1 : un scalaire "
                                      "est attendu.\n");
    const std::string english = script("en.kal",
                                       "c_sum(\"a\", 1)\n"
                                       "#> error 999: c_sum: Wrong type for input argument #1: A scalar expected.\n");
    const std::string wrong = script("wrong.kal",
                                     "# language: fr\n"
                                     "c_sum(\"a\", 1)\n"
                                     "#> error 999: c_sum: Wrong type for input argument #1: A scalar expected.\n");
    trevak::test::Run run = kalorix({"--check", french, english, wrong});
    EXPECT_EQ(run.out, wrong +
                           ":3: expected \"error 999: c_sum: Wrong type for input argument #1: A scalar expected.\" "
                           "got \"error 999: c_sum : Type erroné de l'argument d'entrée n°1 : un scalaire est "
                           "attendu.\"\n" +
                           "2 of 3 checked scripts passed\n");
    EXPECT_EQ(run.status, 1);
    // The reports are in the user's language, the statements in the file's.
    run = kalorix({"--check", french, english, wrong}, "", trevak::test::frenchEnvironment);
    EXPECT_EQ(run.out, wrong +
                           ":3: attendu « error 999: c_sum: Wrong type for input argument #1: A scalar expected. », "
                           "obtenu « error 999: c_sum : Type erroné de l'argument d'entrée n°1 : un scalaire est "
                           "attendu. »\n" +
                           "2 scripts vérifiés réussis sur 3\n");
    EXPECT_EQ(run.status, 1);
}

// --update writes what was shown as the expectations, keeping the
// statements and comments; the file then passes.
TEST_F(Check, UpdateWritesWhatWasShown)
{
    const std::string file = script("new.kal",
                                    "# a new function's behaviour\n"
                                    "c_sum(3, 8)\n"
                                    "#> ans = 0\n"
                                    "x = 1;\n"
                                    "c_sub(3, 8), nope\n");
    trevak::test::Run run = kalorix({"--check", "--update", file});
    EXPECT_EQ(run.out, "1 of 1 checked scripts updated\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(contents(file), "# a new function's behaviour\n"
                              "c_sum(3, 8)\n"
                              "#> ans = 11\n"
                              "x = 1;\n"
                              "c_sub(3, 8), nope\n"
                              "#> ans = -5\n"
                              "#> error 4: Undefined variable or function: nope.\n");
    run = kalorix({"--check", file});
    EXPECT_EQ(run.out, "1 of 1 checked scripts passed\n");
    EXPECT_EQ(run.status, 0);
}

// Expectations before any statement are expectations of nothing.
TEST_F(Check, ExpectationsOnTheFirstLineExpectNothing)
{
    for (const std::string name : {"first.kal", "first.md"})
    {
        const std::string text = name.ends_with(".md") ? "    #> ans = 3\n" : "#> ans = 3\n#> ans = 4\n";
        const std::string file = script(name, text);
        const trevak::test::Run run = kalorix({"--check", file});
        EXPECT_EQ(run.out, file + ":1: expected \"ans = 3\" got nothing\n0 of 1 checked scripts passed\n");
        EXPECT_EQ(run.err, trevak::test::cHeapNote);
        EXPECT_EQ(run.status, 1);
    }
}

// --update replaces the file it is given and nothing else: a file named as
// its old temporary was stays, a link stays a link to the file it updates,
// the permissions and the line ends stay the file's.
TEST_F(Check, UpdateTouchesOnlyTheFileItUpdates)
{
    const std::string file = script("kept.kal", "c_sum(3, 8)\n");
    const std::string neighbour = script("windows.kal.update", "precious\n");
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    const fs::path link = folder.path / "link.kal";
    fs::create_symlink("kept.kal", link);
    const std::string windows = script("windows.kal", "c_sum(3, 8)\r\nc_sub(3, 8)\r\n");

    const trevak::test::Run run = kalorix({"--check", "--update", link.string(), windows});
    EXPECT_EQ(run.out, "2 of 2 checked scripts updated\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(contents(file), "c_sum(3, 8)\n#> ans = 11\n");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(contents(neighbour), "precious\n");
    EXPECT_EQ(contents(windows), "c_sum(3, 8)\r\nc_sub(3, 8)\r\n#> ans = 11\r\n#> ans = -5\r\n");
    std::size_t entries = 0;
    for ([[maybe_unused]] const fs::directory_entry& entry : fs::directory_iterator(folder.path)) ++entries;
    EXPECT_EQ(entries, 4u) << "a temporary file was left behind";
}

// Each file starts as a fresh session: what a loader leaves behind (a
// variable, the trace, an armed fault) is not there.
TEST_F(Check, AFileStartsCleanOfWhatTheLoaderLeft)
{
    fs::create_directory(folder.path / "box");
    fs::copy_file(TREVAK_TOOLBOX_DIR "/loader.kal", folder.path / "box" / "trevak.kal");
    std::ofstream(folder.path / "box" / "loader.kal")
        << "link(\"" TREVAK_TOOLBOX_DIR "/libtrevak_c.so\", \"trevak_c\", \"c_sum\");\n"
           "left = 1; trace(true); inject_fault(1);\n";
    const std::string file = script("clean.kal",
                                    "left\n"
                                    "#> error 4: Undefined variable or function: left.\n"
                                    "c_sum(3, 8)\n"
                                    "#> ans = 11\n");
    const trevak::test::Run run = kalorix({"--toolbox", (folder.path / "box").string(), "--check", file});
    EXPECT_EQ(run.out, "1 of 1 checked scripts passed\n");
    EXPECT_EQ(run.err, trevak::test::cHeapNote);
    EXPECT_EQ(run.status, 0);
}

TEST_F(Check, MisuseIsStatusTwo)
{
    const std::string file = script("any.kal", "1\n#> ans = 1\n");
    const fs::path pipe = folder.path / "pipe.kal";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const trevak::test::Command cases[] = {
        {{"--check"}, "", "", "kalorix: --check needs at least one checked script\n", 2},
        {{"--update", file}, "", "", "kalorix: --update needs --check\n", 2},
        {{"--check", file, (folder.path / "none.kal").string()}, "", "",
         "kalorix: cannot open " + (folder.path / "none.kal").string() + ": No such file or directory\n", 2},
        {{"--check", folder.path.string()}, "", "", "kalorix: " + folder.path.string() + " is a folder, not a script\n",
         2},
        {{"--check", "-e", "1", file}, "", "", "kalorix: --check runs checked scripts alone: not with -e, --fault-walk "
                                              "or --keep-going\n", 2},
        {{"--check", pipe.string()}, "", "",
         "kalorix: " + pipe.string() + " is not a regular file: a checked script is read twice\n", 2},
        {{"--check", "-"}, "1\n#> ans = 1\n", "",
         "kalorix: --check reads its scripts from files, not from standard input (-)\n", 2},
        {{"--chec", file}, "", "1 of 1 checked scripts passed", trevak::test::cHeapNote, 0},
    };
    for (const trevak::test::Command& c : cases)
    {
        trevak::test::expectCommand(c);
    }
}

}  // namespace
