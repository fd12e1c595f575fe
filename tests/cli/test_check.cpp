// kalorix --check: checked scripts that pass, each kind of mismatch, what a
// statement leaves behind, a file's language, files with nothing to check,
// --update, and misuse.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "broken_toolbox.hxx"
#include "kalorix_process.hxx"
#include "script_folder.hxx"

namespace
{

namespace fs = std::filesystem;
using trevak::test::kalorix;
using trevak::test::leakingEnvironment;
using trevak::test::untranslatedEnvironment;

using Check = trevak::test::ScriptFolder;

// A std::string rather than the bare macro, so that it can be joined with + to the literals of the
// link statement.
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
              file + ":11: expected nothing got \"ans = 3\"\n" +  // each statement after the last "#>" on its own
              file + ":12: expected nothing got \"error 2: line 13, column 1: expected ',' or ')' in the arguments "
                     "of c_sum, found end of input\"\n" +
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
    const trevak::test::Run run = kalorix({"--check", file}, "", leakingEnvironment());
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
    // Same header as the French script, but the English expectation: it must fail, which shows
    // that the language line really changes the messages.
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
    // Only the words around the quoted texts turn French; the quoted messages are those of the
    // first run. The count stays at 2 of 3, so the script without a language line still gets
    // English messages in a French environment.
    EXPECT_EQ(run.out, wrong +
                           ":3: attendu « error 999: c_sum: Wrong type for input argument #1: A scalar expected. », "
                           "obtenu « error 999: c_sum : Type erroné de l'argument d'entrée n°1 : un scalaire est "
                           "attendu. »\n" +
                           "2 scripts vérifiés réussis sur 3\n");
    EXPECT_EQ(run.status, 1);
}

// A file asks for a language that has a catalogue, the host's or a loaded
// toolbox's, or for the untranslated en or C.
TEST_F(Check, AnUnknownLanguageIsAnError)
{
    for (const std::string language : {"de", "French", "fr # comment", "fr_FR"})
    {
        const std::string file = script("lang.kal", "# what c_sum says\n# language: " + language +
                                                        "\nc_sum(3, 8)\n#> ans = 11\n");
        const trevak::test::Run run = kalorix({"--check", file});
        EXPECT_EQ(run.out, file + ":2: unknown language \"" + language +
                               "\": the languages there are C, en, fr\n0 of 1 checked scripts passed\n");
        EXPECT_EQ(run.status, 1);
    }
    // A toolbox whose loader binds a catalogue of German brings German.
    const fs::path box = folder.path / "box";
    fs::create_directories(box / "locale" / "de" / "LC_MESSAGES");
    fs::copy_file(TREVAK_TOOLBOX_DIR "/locale/fr/LC_MESSAGES/toolbox_trevak.mo",
                  box / "locale" / "de" / "LC_MESSAGES" / "box.mo");
    std::ofstream(box / "loader.kal") << "link(\"" TREVAK_TOOLBOX_DIR "/libtrevak_c.so\", \"trevak_c\", \"c_sum\");\n"
                                         "bindtextdomain(\"box\", \"locale\");\n";
    for (const std::string language : {"de", "en", "C", "fr"})
    {
        const std::string file = script("lang.kal", "# language: " + language + "\nc_sum(3, 8)\n#> ans = 11\n");
        const trevak::test::Run run = kalorix({"--toolbox", box.string(), "--check", file});
        EXPECT_EQ(run.out, "1 of 1 checked scripts passed\n") << language;
        EXPECT_EQ(run.status, 0);
    }
    const std::string file = script("lang.kal", "# language: pt\nc_sum(3, 8)\n#> ans = 11\n");
    const trevak::test::Run run = kalorix({"--toolbox", box.string(), "--check", file});
    EXPECT_EQ(run.out, file + ":1: unknown language \"pt\": the languages there are C, de, en, fr\n"
                              "0 of 1 checked scripts passed\n");
}

// Results compare by their tokens, but the text in a string's quotes byte
// for byte, and errors exactly.
TEST_F(Check, StringsAndErrorsCompareExactly)
{
    struct Case
    {
        std::string statement;
        std::string expected;  // its "#>" lines
        std::string report;    // after "FILE:"; empty when it passes
    };
    const std::string wrongType = "error 999: c_sum: Wrong type for input argument #1: A scalar expected.";
    const Case cases[] = {
        {"s = \"a  b\"", "#> s   =  \"a  b\"\n", ""},
        {"s = \"a  b\"", "#> s = \"a b\"\n", "2: expected \"s = \"a b\"\" got \"s = \"a  b\"\""},
        {"s = \"a b\"", "#> s = \"a  b\"\n", "2: expected \"s = \"a  b\"\" got \"s = \"a b\"\""},
        {"[\"x  y\" \"z\"]", "#> ans = 1x2 string\n#> \"x  y\"    \"z\"\n", ""},
        {"[\"x  y\" \"z\"]", "#> ans = 1x2 string\n#> \"x y\" \"z\"\n",
         "3: expected \"\"x y\" \"z\"\" got \"  \"x  y\" \"z\"\""},
        {"s = \"q\\\"  \"", "#> s = \"q\\\" \"\n", "2: expected \"s = \"q\\\" \"\" got \"s = \"q\\\"  \"\""},
        {"c_sum(\"a\", 1)", "#> " + wrongType + "\n", ""},
        {"c_sum(\"a\", 1)", "#> error 999: c_sum: Wrong type for input argument #1:  A scalar expected.\n",
         "2: expected \"error 999: c_sum: Wrong type for input argument #1:  A scalar expected.\" got \"" +
             wrongType + "\""},
        {"c_sum(\"a\", 1)", "#> " + wrongType + " \n",
         "2: expected \"" + wrongType + " \" got \"" + wrongType + "\""},
        {"c_sum(\"a\", 1)", "#>  " + wrongType + "\n",
         "2: expected \" " + wrongType + "\" got \"" + wrongType + "\""},
    };
    for (const Case& c : cases)
    {
        const std::string file = script("compare.kal", c.statement + "\n" + c.expected);
        const trevak::test::Run run = kalorix({"--check", file});
        if (c.report.empty())
        {
            EXPECT_EQ(run.out, "1 of 1 checked scripts passed\n") << c.statement << "\n" << c.expected;
            EXPECT_EQ(run.status, 0);
        }
        else
        {
            EXPECT_EQ(run.out, file + ":" + c.report + "\n0 of 1 checked scripts passed\n");
            EXPECT_EQ(run.status, 1);
        }
    }
}

// A file that gives nothing to check fails, saying why, as does one whose
// lines end in a carriage return alone (which would read as one line).
TEST_F(Check, AFileWithNothingToCheckFails)
{
    const std::string inMarkdown = ": nothing to check: no statement in an indented code block or a ```kalorix block\n";
    const std::string lineEnd =
        ": a carriage return ends a line without a line feed: lines must end in a line feed or CR LF\n";
    const struct
    {
        const char* name;
        std::string text;
        std::string report;  // after FILE
    } cases[] = {
        {"empty.kal", "", ": nothing to check: no statement\n"},
        {"comments.kal", "# c_sum's tests, to come\n\n  # language: fr\n", ": nothing to check: no statement\n"},
        {"prose.md", "# c_sum\n\nAdds two numbers.\n", inMarkdown},
        {"fenced.md", "Adds:\n\n```\nc_sum(1, 2)\n#> ans = 4\n```\n", inMarkdown},
        {"shell.md", "```sh\n    c_sum(1, 2)\n    #> ans = 4\n```\n", inMarkdown},
        {"return.kal", "# sums\rc_sum(1, 2)\r#> ans = 4\r", ":1" + lineEnd},
        {"late_return.kal", "c_sum(1, 2)\r\n#> ans = 3\r\nc_sum(1, 2) # a\rb\r\n", ":3" + lineEnd},
    };
    for (const auto& c : cases)
    {
        const std::string file = script(c.name, c.text);
        const trevak::test::Run run = kalorix({"--check", file});
        EXPECT_EQ(run.out, file + c.report + "0 of 1 checked scripts passed\n");
        EXPECT_EQ(run.status, 1);
    }
}

// Of Markdown (.md or .markdown, in any case), the indented code blocks and
// the blocks fenced as kalorix are checked, each line with its number; a
// fenced block of another language is not, indented or not.
TEST_F(Check, MarkdownExamplesAreChecked)
{
    const std::string text = "# c_sum\n"                   // 1
                             "\n"                          // 2
                             "Adds two numbers:\n"         // 3
                             "\n"                          // 4
                             "    c_sum(1, 2)\n"           // 5
                             "    #> ans = 3\n"            // 6
                             "\n"                          // 7
                             "```kalorix\n"                // 8
                             "c_sum(3, 8)\n"               // 9
                             "#> ans = 12\n"               // 10
                             "```\n"                       // 11
                             "~~~~ kalorix, with words\n"  // 12
                             "  c_sub(3, 8)\n"             // 13
                             "#> ans = -5\n"               // 14
                             "~~~~\n"                      // 15
                             "```sh\n"                     // 16
                             "    kalorix --check help.md\n"
                             "```\n";
    for (const std::string name : {"help.md", "help.markdown", "HELP.MD"})
    {
        const std::string file = script(name, text);
        const trevak::test::Run run = kalorix({"--check", file});
        EXPECT_EQ(run.out, file + ":10: expected \"ans = 12\" got \"ans = 11\"\n0 of 1 checked scripts passed\n");
        EXPECT_EQ(run.status, 1);
    }
}

// --update writes what was shown as the expectations, keeping the
// statements and comments; the file then passes.
TEST_F(Check, UpdateWritesWhatWasShown)
{
    // Covers an expectation to replace (0 by 11), a silent statement that must gain none, and a
    // line that shows two things, a value and an error, and so gains two expectations.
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
    // A second run without --update shows that the lines just written are read back as matching.
    run = kalorix({"--check", file});
    EXPECT_EQ(run.out, "1 of 1 checked scripts passed\n");
    EXPECT_EQ(run.status, 0);
}

// A statement that no "#>" line follows yet gets its results right after
// it, a block that has expectations keeps them where they are, and --check
// then sees what --update wrote (a syntax error's line included).
TEST_F(Check, UpdateGivesEachNewStatementItsResults)
{
    const std::string file = script("new.kal",
                                    "c_sum(1, 1)\n"
                                    "c_sum(2, 2)\n"
                                    "#> ans = 0\n"
                                    "# sums\n"
                                    "c_sum(3, 8)\n"
                                    "x = 1;\n"
                                    "# a difference, then a sum\n"
                                    "c_sub(3, 8), c_sum(x, 1)\n"
                                    "[1 2\n"
                                    " 3 4]\n"
                                    "c_sum(1, ])\n"
                                    "nope\n"
                                    "# the end\n");
    trevak::test::Run run = kalorix({"--check", "--update", file});
    EXPECT_EQ(run.out, "1 of 1 checked scripts updated\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(contents(file), "c_sum(1, 1)\n"
                              "c_sum(2, 2)\n"
                              "#> ans = 2\n"
                              "#> ans = 4\n"
                              "# sums\n"
                              "c_sum(3, 8)\n"
                              "#> ans = 11\n"
                              "x = 1;\n"
                              "# a difference, then a sum\n"
                              "c_sub(3, 8), c_sum(x, 1)\n"
                              "#> ans = -5\n"
                              "#> ans = 2\n"
                              "[1 2\n"
                              " 3 4]\n"
                              "#> ans = 2x2 double\n"
                              "#>   1 2\n"
                              "#>   3 4\n"
                              "c_sum(1, ])\n"
                              "#> error 2: line 18, column 10: expected an expression, found ']'\n"
                              "nope\n"
                              "#> error 4: Undefined variable or function: nope.\n"
                              "# the end\n");
    run = kalorix({"--check", file});
    EXPECT_EQ(run.out, "1 of 1 checked scripts passed\n");
    EXPECT_EQ(run.status, 0);
}

// The summary counts the files written: one whose statement leaves a block
// behind is written and fails; a read-only one is not written.
TEST_F(Check, UpdateCountsWhatItWrote)
{
    const std::string leaky = script("leaky.kal", "link(\"" + broken + "\", \"broken_gateways\", \"leaky_length\");\n"
                                                  "inject_fault(5); leaky_length(\"abc\")\n");
    const std::string locked = script("locked.kal", "c_sum(3, 8)\n");
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    const trevak::test::Run run = kalorix({"--check", "--update", leaky, locked}, "", leakingEnvironment());
    EXPECT_EQ(run.out, leaky + ":2: 1 host-heap block(s) left behind, taken at broken_gateways:1\n" + locked +
                           ": cannot write it: Permission denied\n1 of 2 checked scripts updated\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(contents(leaky).find("\n#> error 23: leaky_length: Unable to read the variable at position 1.\n"),
              std::string::npos);
    EXPECT_EQ(contents(locked), "c_sum(3, 8)\n");
    EXPECT_EQ(entries(), (std::set<std::string>{"leaky.kal", "locked.kal"}));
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
    EXPECT_EQ(contents(windows), "c_sum(3, 8)\r\n#> ans = 11\r\nc_sub(3, 8)\r\n#> ans = -5\r\n");
    EXPECT_EQ(entries(), (std::set<std::string>{"kept.kal", "windows.kal.update", "link.kal", "windows.kal"}));
}

// --update keeps a file's mode, its other hard links and its owner.
TEST_F(Check, UpdateKeepsTheModeLinksAndOwner)
{
    const std::string text = "c_sum(3, 8)\n";
    const std::string updated = "c_sum(3, 8)\n#> ans = 11\n";
    const std::string plain = script("plain.kal", text);
    ASSERT_EQ(::chmod(plain.c_str(), 0644), 0);
    const std::string linked = script("linked.kal", text);
    fs::create_hard_link(linked, folder.path / "again.kal");
    const std::string foreign = script("foreign.kal", text);
    const bool root = ::geteuid() == 0;
    if (root)
    {
        ASSERT_EQ(::chown(foreign.c_str(), 4321, 4322), 0);
    }

    const trevak::test::Run run = kalorix({"--check", "--update", plain, linked, foreign});
    EXPECT_EQ(run.out, "3 of 3 checked scripts updated\n");
    EXPECT_EQ(run.status, 0);
    for (const std::string& file : {plain, linked, (folder.path / "again.kal").string(), foreign})
    {
        EXPECT_EQ(contents(file), updated) << file;
    }
    struct stat status = {};
    ASSERT_EQ(::stat(plain.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
    ASSERT_EQ(::stat(linked.c_str(), &status), 0);
    EXPECT_EQ(status.st_nlink, 2u);
    ASSERT_EQ(::stat(foreign.c_str(), &status), 0);
    if (root)
    {
        EXPECT_EQ(status.st_uid, 4321u);
        EXPECT_EQ(status.st_gid, 4322u);
    }
    EXPECT_EQ(entries(), (std::set<std::string>{"plain.kal", "linked.kal", "again.kal", "foreign.kal"}));
}

// A writer that cannot give a new file the owner (here a user other than
// root, the file root's), or cannot make one beside it (a folder it may not
// write), writes the file in place, which keeps it root's.
TEST_F(Check, UpdateKeepsAnOwnerItCannotGiveBack)
{
    if (::geteuid() != 0)
    {
        GTEST_SKIP() << "needs root, to run kalorix as another user";
    }
    for (const mode_t folderMode : {0777, 0555})
    {
        const std::string file = script("roots.kal", "c_sum(3, 8)\n");
        ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
        ASSERT_EQ(::chmod(folder.path.c_str(), folderMode), 0);
        const trevak::test::Run run = kalorix({"--check", "--update", file}, "", {}, [] {
            if (::setgid(4321) != 0 || ::setuid(4321) != 0) std::_Exit(125);
        });
        EXPECT_EQ(run.out, "1 of 1 checked scripts updated\n") << folderMode;
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(contents(file), "c_sum(3, 8)\n#> ans = 11\n");
        struct stat status = {};
        ASSERT_EQ(::stat(file.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, 0u);
        EXPECT_EQ(status.st_mode & 07777, 0666u);
        EXPECT_EQ(entries(), (std::set<std::string>{"roots.kal"}));
    }
}

// A write that fails, here past the file size limit (ulimit -f 2), says
// why and leaves the file whole and no temporary, whether it would have
// been replaced or written in place.
TEST_F(Check, AFailedUpdateLeavesTheFileWhole)
{
    const std::string text = "zeros(400, 2)\n";  // shows more than 2 KiB
    const std::string alone = script("alone.kal", text);
    const std::string linked = script("linked.kal", text);
    fs::create_hard_link(linked, folder.path / "again.kal");
    const auto twoKiB = [] {
        const rlimit limit = {2048, 2048};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
    for (const std::string& file : {alone, linked})
    {
        const trevak::test::Run run = kalorix({"--check", "--update", file}, "", {}, twoKiB);
        EXPECT_EQ(run.out, file + ": cannot write it: File too large\n0 of 1 checked scripts updated\n");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(contents(file), text);
    }
    EXPECT_EQ(entries(), (std::set<std::string>{"alone.kal", "linked.kal", "again.kal"}));
}

// SIGTERM while --update writes ends the check only once the write is over:
// the file is then as it was or updated, and no temporary is left. The
// signal is sent to the process that checks the file as soon as its
// temporary shows, until one attempt has caught it there.
TEST_F(Check, AnInterruptedUpdateLeavesNoTemporary)
{
    const std::string text = "zeros(50000, 10)\nzeros(50000, 10)\nzeros(50000, 10)\n";  // some 4 MiB to write
    const std::string file = script("big.kal", text);
    bool caught = false;
    for (int attempt = 0; attempt < 5 && !caught; ++attempt)
    {
        script("big.kal", text);
        trevak::test::RunningKalorix update({"--check", "--update", file});
        siginfo_t ended = {};
        while (!caught && ::waitid(P_PID, static_cast<id_t>(update.pid()), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               ended.si_pid == 0)
        {
            const std::set<std::string> names = entries();
            if (names.size() < 2) continue;
            std::ifstream children("/proc/" + std::to_string(update.pid()) + "/task/" +
                                   std::to_string(update.pid()) + "/children");
            pid_t check = 0;
            caught = children >> check && ::kill(check, SIGTERM) == 0;
        }
        const trevak::test::Run run = update.finish();
        EXPECT_EQ(entries(), (std::set<std::string>{"big.kal"}));
        if (caught)
        {
            EXPECT_EQ(run.out, file + ": the check was ended by signal 15 (Terminated)\n0 of 1 checked scripts updated\n");
            const std::string now = contents(file);
            EXPECT_TRUE(now == text || now.starts_with("zeros(50000, 10)\n#> ans = 50000x10 double\n")) << now.size();
        }
    }
    EXPECT_TRUE(caught) << "no attempt saw the temporary";
}

// A file edited while --update ran keeps the edit: the update is not
// written, whether it would have replaced the file or been written in place
// (a file of two hard links). Here the edit is the script's own, so that it
// is made while the check runs.
TEST_F(Check, AFileChangedWhileItWasCheckedIsLeftAsItIs)
{
    for (const bool linked : {false, true})
    {
        const std::string file = (folder.path / "edited.kal").string();
        const std::string text = "link(\"" FIXTURE_LIBRARY "\", \"fixture\", \"fixture_append\");\n"
                                 "c_sum(3, 8)\n"
                                 "fixture_append(\"" + file + "\", \"c_sub(3, 8)\");\n";
        script("edited.kal", text);
        if (linked)
        {
            fs::create_hard_link(file, folder.path / "again.kal");
        }
        const trevak::test::Run run = kalorix({"--check", "--update", file});
        EXPECT_EQ(run.out, file + ": changed while it was checked: left as it is\n0 of 1 checked scripts updated\n");
        EXPECT_EQ(run.status, 1);
        // The edit stands, as often as the script was run (the C-heap count
        // runs each block again), and no expectation was written.
        const std::string now = contents(file);
        EXPECT_TRUE(now.starts_with(text + "c_sub(3, 8)\n")) << now;
        EXPECT_EQ(now.find("#>"), std::string::npos) << now;
        const std::set<std::string> names =
            linked ? std::set<std::string>{"edited.kal", "again.kal"} : std::set<std::string>{"edited.kal"};
        EXPECT_EQ(entries(), names);
    }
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
    const std::string markdown = script("README.MD", "    1\n    #> ans = 1\n");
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
        {{"--check", "--update", markdown}, "", "",
         "kalorix: --update writes checked scripts, not the Markdown file " + markdown + "\n", 2},
        {{"--chec", file}, "", "1 of 1 checked scripts passed", trevak::test::cHeapNote, 0},
    };
    for (const trevak::test::Command& c : cases)
    {
        trevak::test::expectCommand(c);
    }
}

}  // namespace
