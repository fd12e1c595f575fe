// kalorix's command line in each of its GNU forms, and what it says when
// one is misused.
#include <gtest/gtest.h>

#include "kalorix_process.hxx"

namespace
{

using trevak::test::kalorix;
using trevak::test::tokens;

// The build gives the folder as a string literal. It is kept as a std::string so that a case can
// join it to an option, as in "--toolbox=" + toolbox.
const std::string toolbox = TREVAK_TOOLBOX_DIR;

using Case = trevak::test::Command;

// A case reads in order: arguments, standard input, expected output, expected error text, exit
// status.
void check(const std::vector<Case>& cases)
{
    for (const Case& c : cases)
    {
        trevak::test::expectCommand(c);
    }
}

// What a call of c_sum says when no toolbox is loaded. The cases that expect it thereby show that
// their spelling of --no-toolbox was understood: an unknown option would end with status 2 instead
// of 1.
const std::string undefinedSum = "error 4: Undefined variable or function: c_sum.\n";
// The statement x = 2 has no fallible operation, so the walk takes 0 steps. The report is
// therefore the same under limits of 1, 0.5 and 1e3 seconds, and those cases test how the number
// is read, not how the limit acts.
const std::string walkedX = "line 1: x = 2: 0 fallible operations; clean run: a result\n"
                            "fault walk: 1 statement, 0 steps, 0 held, 0 breached\n";

// An abbreviation works while a single long option begins with it: --n can only be --no-toolbox. A
// new option with the same beginning would make such a case ambiguous. After --, -e is a file
// name, while - still means standard input.
TEST(Options, TakeEachGnuForm)
{
    check({
        {{"-ec_sum(3, 8)"}, "", "ans = 11", "", 0},
        {{"-e", "c_sum(3, 8)"}, "", "ans = 11", "", 0},
        {{"-e", "-1"}, "", "ans = -1", "", 0},  // a value that looks like an option is still the value
        {{"--toolbox=" + toolbox, "-e", "c_sum(3, 8)"}, "", "ans = 11", "", 0},
        {{"--toolbox", toolbox, "-e", "c_sum(3, 8)"}, "", "ans = 11", "", 0},
        {{"--tool=" + toolbox, "-e", "c_sum(3, 8)"}, "", "ans = 11", "", 0},
        {{"--no-toolbox", "-e", "c_sum(3, 8)"}, "", "", undefinedSum, 1},
        {{"--no-t", "-e", "c_sum(3, 8)"}, "", "", undefinedSum, 1},
        {{"--n", "-e", "c_sum(3, 8)"}, "", "", undefinedSum, 1},
        {{"--keep-going", "--no-toolbox", "-e", "nope, x = 1"}, "", "x = 1",
         "error 4: Undefined variable or function: nope.\n", 1},
        {{"--keep", "--no-toolbox", "-e", "nope, x = 1"}, "", "x = 1",
         "error 4: Undefined variable or function: nope.\n", 1},
        {{"--no-toolbox", "-", "--keep"}, "nope\nx = 1\n", "x = 1",
         "error 4: Undefined variable or function: nope.\n  at -:1\n",
         1},  // options may follow the script
        {{"--no-toolbox", "--", "-e"}, "", "", "kalorix: cannot open -e: No such file or directory\n", 2},
        {{"--no-toolbox", "--", "-"}, "x = 2\n", "x = 2", "", 0},
        {{"--no-toolbox", "--fault-walk", "--step-limit", "1", "-e", "x = 2"}, "", walkedX, trevak::test::cHeapNote, 0},
        {{"--no-toolbox", "--fault-walk", "--step-limit=0.5", "-e", "x = 2"}, "", walkedX, trevak::test::cHeapNote, 0},
        {{"--no-toolbox", "--fault-walk", "--step=1e3", "-e", "x = 2"}, "", walkedX, trevak::test::cHeapNote, 0},
    });
}

// A misused command line exits with 2, a failing script with 1. Unknown and ambiguous options are
// quoted as typed, without their =value. Once an abbreviation is resolved the message gives the
// full name, so --no-t=1 is reported as --no-toolbox.
TEST(Options, MisusesSayWhatInOneLine)
{
    // The case --=1 spells out the long options in order, so adding or moving one changes its
    // expected text.
    check({
        {{"--bogus"}, "", "", "kalorix: unknown option --bogus (see kalorix --help)\n", 2},
        {{"--bogus=1", "-e", "1"}, "", "", "kalorix: unknown option --bogus (see kalorix --help)\n", 2},
        {{"-x"}, "", "", "kalorix: unknown option -x (see kalorix --help)\n", 2},
        {{"--no-toolboxes"}, "", "", "kalorix: unknown option --no-toolboxes (see kalorix --help)\n", 2},
        {{"--t", "-e", "1"}, "", "", "kalorix: option --t is ambiguous: it may be --toolbox, --trace (see kalorix --help)\n",
         2},
        {{"--tr", "--no-toolbox", "-e", "1"}, "", "ans = 1", "", 0},  // --trace alone begins so; no call, no trace
        // An empty name is the beginning of all of them.
        {{"--=1"}, "", "",
         "kalorix: option -- is ambiguous: it may be --toolbox, --no-toolbox, --keep-going, --help, --version, "
         "--trace, --fault-walk, --check, --update, --step-limit (see kalorix --help)\n",
         2},
        {{"--keep-going=yes", "-e", "1"}, "", "", "kalorix: option --keep-going takes no value (see kalorix --help)\n",
         2},
        {{"--no-t=1"}, "", "", "kalorix: option --no-toolbox takes no value (see kalorix --help)\n", 2},
        {{"--version=2"}, "", "", "kalorix: option --version takes no value (see kalorix --help)\n", 2},
        {{"--toolbox"}, "", "", "kalorix: --toolbox needs a folder\n", 2},
        {{"--tool"}, "", "", "kalorix: --toolbox needs a folder\n", 2},
        // Empty is no folder, not the current one.
        {{"--toolbox=", "-e", "1"}, "", "", "kalorix: --toolbox needs a folder\n", 2},
        {{"--toolbox", "", "-e", "1"}, "", "", "kalorix: --toolbox needs a folder\n", 2},
        {{"--no-toolbox", "-e"}, "", "", "kalorix: -e needs the code to run\n", 2},
        {{"--no-toolbox", "-e1", "-e2"}, "", "", "kalorix: only one script can be given (-e CODE, FILE or -)\n", 2},
        {{"--no-toolbox", "-", "-"}, "", "", "kalorix: only one script can be given (-e CODE, FILE or -)\n", 2},
        {{"--help", "--bogus"}, "", "", "kalorix: unknown option --bogus (see kalorix --help)\n", 2},
        {{"--fault-walk", "-e", "1", "--step-limit"}, "", "", "kalorix: --step-limit needs a number of seconds\n", 2},
        {{"--step-limit", "1", "-e", "1"}, "", "", "kalorix: --step-limit applies to --fault-walk alone\n", 2},
    });
    // The first three are below the range, 1000001, 1e7 and inf above it, and nan is in no range.
    // 1e7 fails for its size, not its form, since 1e3 is accepted elsewhere. A leading blank, a
    // plus sign and hexadecimal are forms that strtod would take, yet here they are refused.
    for (const char* limit : {"0", "-1", "0.0001", "1000001", "1e7", "inf", "nan", "1s", " 1", "+1", "", "0x10"})
    {
        // --fault-walk is given because a step limit without it is refused with another message.
        check({{{"--fault-walk", "--step-limit", limit, "-e", "1"},
                "",
                "",
                std::string("kalorix: --step-limit takes a number of seconds from 0.001 to 1000000, not '") + limit +
                    "'\n",
                2}});
    }
}

TEST(Options, VersionAndHelpGoToStandardOutput)
{
    // The macro is a string literal, joined to its neighbours at compile time.
    const std::string version = "kalorix " KALORIX_VERSION "\n";
    for (const char* asked : {"--version", "--vers", "--v"})
    {
        SCOPED_TRACE(asked);
        const trevak::test::Run run = kalorix({asked, "--no-toolbox"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, version);
        EXPECT_EQ(run.err, "");
    }
    for (const char* asked : {"--help", "-h", "--he"})
    {
        SCOPED_TRACE(asked);
        const trevak::test::Run run = kalorix({asked, "-e", "disp(1)"});  // and runs nothing
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        // Searching backwards from position 0 can match only at the start, so this asks that the
        // output begin with the usage line; anything disp(1) printed before it would fail here.
        EXPECT_EQ(run.out.rfind("Usage: kalorix ", 0), 0u) << run.out;
        for (const char* listed : {"--toolbox DIR", "--no-toolbox", "--keep-going", "--step-limit SECONDS", "-e CODE",
                                   "-h, --help", "--check", "--update",
                                   "--version", "Each statement may be at most 1 GiB long.", "Exit status:"})
        {
            EXPECT_NE(run.out.find(listed), std::string::npos) << listed << " not in:\n" << run.out;
        }
    }
}

}  // namespace
