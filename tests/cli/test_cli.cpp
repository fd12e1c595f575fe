// Runs of the built kalorix binary: what each command line prints on each
// stream and the status it exits with.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "../toolbox/little_memory.hxx"
#include "kalorix_process.hxx"
#include "temp_folder.hxx"

namespace
{

namespace fs = std::filesystem;
using trevak::test::addressSpace;
using trevak::test::kalorix;
using trevak::test::tokens;

using Case = trevak::test::Command;
constexpr auto check = trevak::test::expectCommand;

TEST(Cli, MisusesExitWithStatusTwo)
{
    const Case cases[] = {
        {{"--bogus"}, "", "", "kalorix: unknown option --bogus (see kalorix --help)\n", 2},
        {{"-x", "-e", "1"}, "", "", "kalorix: unknown option -x (see kalorix --help)\n", 2},
        {{"--no-toolbox", "/nonexistent/script.kal"}, "", "",
         "kalorix: cannot open /nonexistent/script.kal: No such file or directory\n", 2},
        {{"--no-toolbox", "/tmp"}, "", "", "kalorix: /tmp is a folder, not a script\n", 2},
        {{"--no-toolbox", "-e"}, "", "", "kalorix: -e needs the code to run\n", 2},
        {{"--no-toolbox", "-e", "1", "-"}, "", "", "kalorix: only one script can be given (-e CODE, FILE or -)\n", 2},
        {{"--no-toolbox", "-e", "1", "-e", "2"}, "", "", "kalorix: only one script can be given (-e CODE, FILE or -)\n",
         2},
        {{"--no-toolbox", "a.kal", "b.kal"}, "", "", "kalorix: only one script can be given (-e CODE, FILE or -)\n", 2},
        {{"--toolbox"}, "", "", "kalorix: --toolbox needs a folder\n", 2},
        {{"--toolbox", "/nonexistent", "-e", "1"}, "", "", "kalorix: no toolbox loader at /nonexistent/loader.kal\n", 2},
        {{"--toolbox=/nonexistent", "-e", "1"}, "", "", "kalorix: no toolbox loader at /nonexistent/loader.kal\n", 2},
        {{"--toolbox", "/tmp", "--no-toolbox"}, "", "", "kalorix: --toolbox and --no-toolbox exclude each other\n", 2},
    };
    for (const Case& c : cases)
    {
        check(c);
    }
}

TEST(Cli, HelpGoesToStandardOutput)
{
    trevak::test::Run run = kalorix({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("Usage: kalorix [--toolbox DIR... | --no-toolbox] [--keep-going] [--trace] [--fault-walk] "
                            "[--step-limit SECONDS] [-e CODE | FILE | -]\n"
                            "  or:  kalorix --check [--update] FILE...\n"
                            "  or:  kalorix --help | -h | --version\n",
                            0),
              0u);
    EXPECT_EQ(run.err, "");
}

TEST(Cli, ScriptsAndTheirStatus)
{
    const std::string script = "a = 1\nnope\nb = 2\n";
    const Case cases[] = {
        {{"-e", "c_sum(3, 8)"}, "", "ans = 11", "", 0},  // the toolbox built beside kalorix
        {{"-e", "c_sum(\"a\", 1)"}, "", "", "error 999: c_sum: Wrong type for input argument #1: A scalar expected.\n",
         1},
        {{"--no-toolbox", "-e", "c_sum(3, 8)"}, "", "", "error 4: Undefined variable or function: c_sum.\n", 1},
        {{"--no-toolbox", "-e", "x = 1;"}, "", "", "", 0},
        {{"--no-toolbox", "-e", ""}, "", "", "", 0},
        {{"--no-toolbox", "-e", "x = [1 2; 3 4], disp(\"done\")"}, "", "x = 2x2 double\n 1 2\n 3 4\n\"done\"", "", 0},
        {{"--no-toolbox"}, "x = 1\ny = 2;\nx\n", "x = 1\nans = 1", "", 0},  // standard input is no terminal
        {{"--no-toolbox", "-"}, "x = 1\ny = 2;\nx\n", "x = 1\nans = 1", "", 0},
        {{"--no-toolbox", "-"}, script, "a = 1", "error 4: Undefined variable or function: nope.\n  at -:2\n", 1},
        {{"--no-toolbox", "--keep-going", "-"}, script, "a = 1\nb = 2",
         "error 4: Undefined variable or function: nope.\n  at -:2\n", 1},
        {{"--keep-going", "--no-toolbox", "-e", "zeros(-1), x = 2"}, "", "x = 2",
         "error 999: zeros: Wrong value for input argument #1: A non-negative integer expected.\n", 1},
        {{"--no-toolbox", "-"}, "a = 1\n)\n", "a = 1",
         "error 2: line 2, column 1: expected an expression, found ')'\n  at -:2\n", 1},
        {{"--no-toolbox", "--keep-going", "-"}, "disp(1)\n[1 2\n", "1",
         "error 2: line 3, column 1: expected ']' to close the matrix opened at line 2, column 1\n  at -:3\n", 1},
        {{"--no-toolbox", "-e", "size()"}, "", "", "error 77: size: Wrong number of input argument(s): 1 expected.\n", 1},
        {{"--no-toolbox", "-e", "size()"}, "", "",
         "error 77: size : Nombre d'arguments d'entrée incorrect : 1 attendu(s).\n", 1,
         trevak::test::frenchEnvironment},  // the host's catalogue, through the real gettext
    };
    for (const Case& c : cases)
    {
        check(c);
    }
}

using trevak::test::TempFolder;

// A toolbox folder of the tests' own: its loader links a copy of the fixture
// library by a path relative to the loader.
TEST(Cli, ToolboxFolderAndRelativePaths)
{
    TempFolder box;
    fs::copy_file(FIXTURE_LIBRARY, box.path / "libfixture.so");
    std::ofstream(box.path / "loader.kal") << "link(\"libfixture.so\", \"fixture\", [\"fixture_count\"]);\n";
    TempFolder broken;
    std::ofstream(broken.path / "loader.kal") << "link(\"libfixture.so\", \"fixture\", \"fixture_count\")\n";
    TempFolder scripts;
    fs::copy_file(FIXTURE_LIBRARY, scripts.path / "libfixture.so");
    std::ofstream(scripts.path / "run.kal") << "link(\"libfixture.so\", \"fixture\", \"fixture_count\");\n"
                                               "fixture_count(1, 2)\n";
    const std::string missing = (broken.path / "libfixture.so").string();

    const Case cases[] = {
        {{"--toolbox", box.path.string(), "-e", "fixture_count(1)"}, "", "ans = 1x2 double\n 1 1", "", 0},
        {{"--toolbox", box.path.string(), "-e", "c_sum(3, 8)"}, "", "",
         "error 4: Undefined variable or function: c_sum.\n", 1},
        {{"--toolbox", broken.path.string(), "-e", "disp(1)"}, "", "",
         "error 999: link: Cannot load " + missing + ": " + missing +
             ": cannot open shared object file: No such file or directory\n  at " +
             (broken.path / "loader.kal").string() + ":1\n",
         1},  // a loader that fails runs no user code
        {{"--no-toolbox", (scripts.path / "run.kal").string()}, "", "ans = 1x2 double\n 2 1", "", 0},
        {{"--no-toolbox", "-e", "link(\"libfixture.so\", \"fixture\", \"fixture_count\")"}, "", "",
         "error 999: link: Cannot load " + fs::current_path().string() + "/libfixture.so: " +
             fs::current_path().string() + "/libfixture.so: cannot open shared object file: No such file or directory\n",
         1},  // -e resolves against the current folder
    };
    for (const Case& c : cases)
    {
        check(c);
    }
}

// Toolboxes load in the order given; a name both register is the later
// one's, as with link. The second here registers c_sum as a function of one.
TEST(Cli, SeveralToolboxesLoadInTurn)
{
    TempFolder box;
    fs::copy_file(FIXTURE_LIBRARY, box.path / "libfixture.so");
    fs::copy_file(ANY_NAME_LIBRARY, box.path / "libany_name_entry.so");
    std::ofstream(box.path / "loader.kal") << "link(\"libfixture.so\", \"fixture\", \"fixture_count\");\n"
                                              "link(\"libany_name_entry.so\", \"any_name_entry\", \"c_sum\");\n";
    const std::string trevak = TREVAK_TOOLBOX_DIR;
    const Case cases[] = {
        {{"--toolbox", trevak, "--toolbox", box.path.string(), "-e", "c_sum(3, 8), fixture_count(1), c_sub(3, 8)"},
         "", "ans = 1\nans = 1x2 double\n1 1\nans = -5", "link: c_sum of any_name_entry hides c_sum of trevak_c.\n", 0},
        {{"--toolbox=" + box.path.string(), "--toolbox=" + trevak, "-e", "c_sum(3, 8), fixture_count(1)"}, "",
         "ans = 11\nans = 1x2 double\n1 1", "link: c_sum of trevak_c hides c_sum of any_name_entry.\n", 0},
        {{"--toolbox", trevak, "--toolbox", "/nonexistent", "-e", "disp(1)"}, "", "",
         "kalorix: no toolbox loader at /nonexistent/loader.kal\n", 2},  // checked before any loads
        {{"--toolbox", trevak, "--toolbox", box.path.string(), "--no-toolbox", "-e", "1"}, "", "",
         "kalorix: --toolbox and --no-toolbox exclude each other\n", 2},
    };
    for (const Case& c : cases)
    {
        check(c);
    }
}

// What a loader sets for itself stays with it: the user's session starts
// without its variables, with the trace as the command line asks, and with
// no fault armed; what it registered stays registered.
TEST(Cli, TheLoaderLeavesNothingBehindButItsFunctions)
{
    TempFolder box;
    std::ofstream(box.path / "loader.kal") << "link(\"" TREVAK_TOOLBOX_DIR "/libtrevak_c.so\", \"trevak_c\", \"c_sum\");\n"
                                              "kept = 1;\n"
                                              "trace(true);\n"
                                              "inject_fault(1);\n";
    TempFolder quiet;
    std::ofstream(quiet.path / "loader.kal") << "link(\"" TREVAK_TOOLBOX_DIR "/libtrevak_c.so\", \"trevak_c\", \"c_sum\");\n"
                                                "trace(false);\n";
    const std::string call = "call c_sum: stack interface, 2 inputs, 1 output\n";
    const Case cases[] = {
        {{"--toolbox", box.path.string(), "-e", "c_sum(3, 8)"}, "", "ans = 11", "", 0},
        {{"--toolbox", box.path.string(), "-e", "kept"}, "", "", "error 4: Undefined variable or function: kept.\n", 1},
        {{"--toolbox", box.path.string(), "-e", "ans"}, "", "", "error 4: Undefined variable or function: ans.\n", 1},
    };
    for (const Case& c : cases)
    {
        check(c);
    }
    // --trace holds for the user's statements whatever the loader switched.
    const trevak::test::Run traced = kalorix({"--trace", "--toolbox", quiet.path.string(), "-e", "c_sum(3, 8)"});
    EXPECT_EQ(traced.status, 0);
    EXPECT_EQ(traced.out, "ans = 11\n");
    EXPECT_NE(traced.err.find("\n" + call), std::string::npos) << traced.err;
}

// Where a script's error happened: its file as given (here a path relative
// to the current folder) and the line of the call that failed.
TEST(Cli, ErrorsInScriptsSayWhere)
{
    TempFolder folder;
    const fs::path relative = fs::relative(folder.path, fs::current_path()) / "run.kal";
    auto script = [&](const std::string& text) {
        std::ofstream(relative, std::ios::binary | std::ios::trunc) << text;
        return relative.string();
    };
    const std::string at = "  at " + relative.string() + ":";
    struct Where
    {
        std::string text;
        std::vector<std::string> options;
        std::string out;
        std::string err;
    };
    const Where cases[] = {
        {"a = 1\n\nzeros(-1)\nb = 2\n", {}, "a = 1",
         "error 999: zeros: Wrong value for input argument #1: A non-negative integer expected.\n" + at + "3\n"},
        {"x = [1,\n  zeros(-1)]\n", {}, "",
         "error 999: zeros: Wrong value for input argument #1: A non-negative integer expected.\n" + at + "2\n"},
        {"size(zeros(1),\n  zeros(1))\n", {}, "", "error 77: size: Wrong number of input argument(s): 1 expected.\n" + at + "1\n"},
        {"m = [1\n true]\n", {}, "",
         "error 999: Matrix elements must be of one kind: element (2, 1) is boolean, element (1, 1) double.\n" + at + "2\n"},
        // a number that does not fit, on its own line; it fails before what follows it
        {"m = [\"a\" \"b\"\n 1 2]\n", {}, "",
         "error 999: Matrix elements must be of one kind: element (2, 1) is double, element (1, 1) string.\n" + at + "2\n"},
        {"m = [true,\n 1 zeros(0)]\n", {}, "",
         "error 999: Matrix elements must be of one kind: element (1, 2) is double, element (1, 1) boolean.\n" + at + "2\n"},
        {"a = 1\nb = (2)\nc = 3\n", {}, "a = 1",
         "error 2: line 2, column 5: expected an expression, found '('\n" + at + "2\n"},
        {"nope\nb = (2)\nc = 3\n", {"--keep-going"}, "c = 3",
         "error 4: Undefined variable or function: nope.\n" + at + "1\n"
         "error 2: line 2, column 5: expected an expression, found '('\n" + at + "2\n"},
    };
    for (const Where& c : cases)
    {
        std::vector<std::string> args = {"--no-toolbox"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(script(c.text));
        check({args, "", c.out, c.err, 1});
        // The same script on standard input is "-".
        args.back() = "-";
        std::string fromStdin = c.err;
        for (std::size_t p = 0; (p = fromStdin.find(at, p)) != std::string::npos; p += 5)
        {
            fromStdin.replace(p, at.size(), "  at -:");
        }
        check({args, c.text, c.out, fromStdin, 1});
    }
    check({{"--no-toolbox", "-e", "a = 1\nzeros(-1)"}, "", "a = 1",
           "error 999: zeros: Wrong value for input argument #1: A non-negative integer expected.\n", 1});  // -e: one line
}

// An endless input without line feeds is refused once a statement passes its
// bound, instead of being read forever.
TEST(Cli, AStatementHasABound)
{
    const std::string nul = "error 2: line 1, column 1: unexpected byte 0x00\n  at /dev/zero:1\n";
    check({{"--no-toolbox", "/dev/zero"}, "", "", nul, 1});
    check({{"--no-toolbox", "--keep-going", "/dev/zero"}, "", "",
           nul + "error 2: line 1, column 1073741826: a statement may be at most 1 GiB (1073741824 bytes)\n"
                 "  at /dev/zero:1\n",
           1});
}

// A script of gigabytes, written into a named pipe by a child process, so
// that it is never written out or held by the test: each piece's bytes,
// repeated its count of times. The child's process id; it exits 0 once the
// whole script was read.
struct Piece
{
    std::string bytes;
    int times;
};
pid_t writeThroughPipe(const fs::path& pipe, const std::vector<Piece>& pieces)
{
    const pid_t writer = fork();
    if (writer == 0)
    {
        const int fd = open(pipe.c_str(), O_WRONLY);
        for (const Piece& piece : pieces)
        {
            for (int k = 0; k < piece.times; ++k)
            {
                if (write(fd, piece.bytes.data(), piece.bytes.size()) != static_cast<ssize_t>(piece.bytes.size()))
                {
                    _exit(1);
                }
            }
        }
        _exit(close(fd) == 0 ? 0 : 1);
    }
    return writer;
}

void expectWholeScriptRead(pid_t writer)
{
    int status = -1;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the script was not read to its end";
}

// A statement past the bound is an error as a syntax error is: --keep-going
// goes on at the next line. Reading it takes room up to the bound, never the
// whole statement (a limit of two and a half times the bound holds), and
// gives the room back. The script's 2.2 GB come through a named pipe.
TEST(Cli, KeepGoingGoesOnPastAStatementOverTheBound)
{
    if (!trevak::test::kLittleMemoryWorks)
    {
        GTEST_SKIP() << "an address-space limit does not mix with the sanitizers, and 2.2 GB through a sanitized "
                        "lexer take minutes";
    }
    TempFolder folder;
    const fs::path pipe = folder.path / "script";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    constexpr std::size_t MiB = 1024 * 1024;
    const std::string block(MiB, 'a');
    const pid_t writer =
        writeThroughPipe(pipe, {{"s = \"", 1}, {block, 1100}, {"\"\n# ", 1}, {block, 1100}, {"\nc_sum(1, 2)\n", 1}});
    const std::string tooLong = ", column 1073741825: a statement may be at most 1 GiB (1073741824 bytes)\n  at ";
    const trevak::test::Run run = kalorix({"--keep-going", pipe.string()}, "", {}, addressSpace(2560 * MiB));
    expectWholeScriptRead(writer);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "ans = 3\n");
    EXPECT_EQ(run.err, "error 2: line 1" + tooLong + pipe.string() + ":1\nerror 2: line 2" + tooLong + pipe.string() + ":2\n");
}

// A statement of exactly the bound runs, whether the input ends after it or
// a line feed does: the line feed that ends a statement is not of it. Its
// blanks are skipped, never held. Its last byte is counted with a run of
// bytes (the parenthesis) or on its own (a string's closing quote).
TEST(Cli, AStatementOfExactlyTheBoundRuns)
{
    if (!trevak::test::kLittleMemoryWorks)
    {
        GTEST_SKIP() << "a gigabyte through a sanitized lexer takes minutes";
    }
    struct Statement
    {
        std::string head;  // before the blanks
        std::string tail;  // after them, to the statement's last byte
        const char* out;
    };
    const Statement statements[] = {
        {"c_sum(1,", " 2)", "ans = 3\n"},
        {"", "\"a\"", "ans = \"a\"\n"},
    };
    constexpr std::size_t MiB = 1024 * 1024;
    const std::string blanks(MiB, ' ');
    for (const Statement& c : statements)
    {
        const std::string lastBlanks(MiB - c.head.size() - c.tail.size(), ' ');  // the statement: 1024 MiB
        for (const std::string end : {"", "\n"})
        {
            SCOPED_TRACE(c.tail + (end.empty() ? ", the input ends" : ", a line feed ends it"));
            TempFolder folder;
            const fs::path pipe = folder.path / "script";
            ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
            const pid_t writer =
                writeThroughPipe(pipe, {{c.head, 1}, {blanks, 1023}, {lastBlanks, 1}, {c.tail + end, 1}});
            const trevak::test::Run run = kalorix({pipe.string()});
            expectWholeScriptRead(writer);
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.out, c.out);
            EXPECT_EQ(run.err, "");
        }
    }
}

// A read that fails part-way (here standard input is a folder) ends the run
// with its reason.
TEST(Cli, AFailedReadIsAnError)
{
    auto folderAsInput = [] {
        const int folder = open("/", O_RDONLY | O_DIRECTORY);
        if (folder < 0 || dup2(folder, STDIN_FILENO) < 0)
        {
            _exit(126);
        }
    };
    const trevak::test::Run run = kalorix({"--no-toolbox", "-"}, "", {}, folderAsInput);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "error 999: Cannot read -: Is a directory\n  at -:1\n");
}

TEST(Cli, AnUnreadableLoaderIsAsMissingOne)
{
    TempFolder box;
    fs::permissions(box.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    const fs::path loader = box.path / "loader.kal";
    std::ofstream(loader) << "disp(1)\n";
    fs::permissions(loader, fs::perms::none);
    // Permissions do not hold for root: the run drops to an ordinary user.
    auto ordinaryUser = [] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
        {
            _exit(126);
        }
    };
    const trevak::test::Run run = kalorix({"--toolbox", box.path.string(), "-e", "disp(2)"}, "", {}, ordinaryUser);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "kalorix: cannot read the toolbox loader " + loader.string() + ": Permission denied\n");
}

// Memory running out while reading, parsing, evaluating or showing is one
// error and status 1, never an abort; a script is never held whole.
TEST(Cli, OutOfMemoryIsAnErrorNeverAnAbort)
{
    if (!trevak::test::kLittleMemoryWorks)
    {
        GTEST_SKIP() << "an address-space limit does not mix with the sanitizers";
    }
    constexpr rlim_t MiB = 1024 * 1024;
    TempFolder folder;
    auto script = [&](const std::string& name, const std::string& text) {
        const fs::path path = folder.path / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    };
    std::string manyStatements;
    for (int i = 0; i < 3'000'000; ++i)
    {
        manyStatements += "1;";
    }
    std::string longString = "s = \"" + std::string(96 * MiB, 'a') + "\"\n";
    // A matrix keeps its number literals in 8 bytes each: 16 million of them
    // pass the limit while the statement is read.
    std::string manyElements = "m = [true";
    for (int i = 0; i < 16'000'000; ++i)
    {
        manyElements += " 1";
    }
    manyElements += "]\n";
    const std::string noMemory = "error 999: Not enough memory.\n  at ";
    struct Starved
    {
        std::string file;
        std::vector<std::string> options;
        rlim_t limit;
        int status;
        std::string out;
        std::string err;
    };
    const std::string many = script("many.kal", manyStatements);
    const std::string text = script("string.kal", longString);
    const std::string literal = script("literal.kal", manyElements);
    const std::string evaluate = script("ones.kal", "a = 1\nx = ones(10000, 10000);\nb = 2\n");
    const std::string show = script("show.kal", "x = ones(2, 12500000)\nsize(x)\n");
    const Starved cases[] = {
        {many, {}, 64 * MiB, 0, "", ""},  // six megabytes of statements in little memory
        {text, {}, 64 * MiB, 1, "", noMemory + text + ":1\n"},
        {literal, {}, 96 * MiB, 1, "", noMemory + literal + ":1\n"},
        {evaluate, {"--keep-going"}, 96 * MiB, 1, "a = 1\nb = 2", noMemory + evaluate + ":2\n"},
        // The value is made and bound; showing it needs more than is left.
        {show, {"--keep-going"}, 290 * MiB, 1, "x = 2x12500000 double\nans = 1x2 double\n2 12500000",
         noMemory + show + ":1\n"},
    };
    for (const Starved& c : cases)
    {
        std::vector<std::string> args = {"--no-toolbox"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(c.file);
        SCOPED_TRACE(c.file);
        const trevak::test::Run run = kalorix(args, "", {}, addressSpace(c.limit));
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(tokens(run.out), tokens(c.out));
        EXPECT_EQ(run.err, c.err);
    }
    // Standard input as well.
    const trevak::test::Run run = kalorix({"--no-toolbox", "-"}, manyStatements + "\nx = ones(10000, 10000)\n", {},
                                          addressSpace(64 * MiB));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "error 999: Not enough memory.\n  at -:2\n");
}

// Memory running out as kalorix starts, before its first statement or in
// its loader, is one error and status 1 too, never an abort: swept over
// small limits, from those where the system cannot even load the program to
// those where it runs.
TEST(Cli, StartingInLittleMemoryIsAnErrorNeverAnAbort)
{
    if (!trevak::test::kLittleMemoryWorks)
    {
        GTEST_SKIP() << "an address-space limit does not mix with the sanitizers";
    }
    constexpr rlim_t KiB = 1024;
    struct Start
    {
        std::vector<std::string> args;
        std::string out;
    };
    const Start starts[] = {
        {{"--version"}, "kalorix " KALORIX_VERSION "\n"},
        {{"-e", "c_sum(1, 2)"}, "ans = 3\n"},
    };
    for (const Start& start : starts)
    {
        SCOPED_TRACE(start.args.back());
        bool ran = false;
        bool ranOut = false;
        for (rlim_t limit = 4096 * KiB; limit <= 32768 * KiB; limit += 64 * KiB)
        {
            SCOPED_TRACE("ulimit -v " + std::to_string(limit / KiB));
            const trevak::test::Run run = kalorix(start.args, "", {}, addressSpace(limit));
            ran = ran || run.status == 0;
            ranOut = ranOut || run.status == 1;
            if (run.status == 127)
            {
                // The system's loader could not map the program: none of it ran.
                EXPECT_EQ(run.out, "");
                continue;
            }
            ASSERT_TRUE(run.status == 0 || run.status == 1) << run.status << "\n" << run.err;
            if (run.status == 0)
            {
                EXPECT_EQ(run.out, start.out);
                EXPECT_EQ(run.err, "");
                continue;
            }
            // One error, and where in the loader it happened when it did.
            EXPECT_EQ(run.err.rfind("error 999: ", 0), 0u) << run.err;
            const std::size_t lineEnd = run.err.find('\n');
            const std::string rest = run.err.substr(lineEnd + 1);
            EXPECT_TRUE(rest.empty() || (rest.rfind("  at ", 0) == 0 && rest.find('\n') == rest.size() - 1)) << run.err;
        }
        EXPECT_TRUE(ran) << "no limit swept was enough to run";
        EXPECT_TRUE(ranOut) << "no limit swept was too little to run";
    }
}

}  // namespace
