// Runs of the built kalorix binary: what each command line prints on each
// stream and the status it exits with.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "kalorix_process.hxx"

namespace
{

namespace fs = std::filesystem;
using trevak::test::kalorix;
using trevak::test::tokens;

struct Case
{
    std::vector<std::string> args;
    std::string input;   // standard input
    std::string out;     // its tokens
    std::string err;     // exactly
    int status;
    std::map<std::string, std::string> env = {};
};

void check(const Case& c)
{
    std::string line;
    for (const std::string& arg : c.args)
    {
        line += " '" + arg + "'";
    }
    SCOPED_TRACE("kalorix" + line);
    trevak::test::Run run = kalorix(c.args, c.input, c.env);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(tokens(run.out), tokens(c.out));
    EXPECT_EQ(run.err, c.err);
}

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
    EXPECT_EQ(run.out.rfind("Usage: kalorix [--toolbox DIR | --no-toolbox] [--keep-going] [-e CODE | FILE | -]\n", 0),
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

class TempFolder
{
public:
    TempFolder()
    {
        char name[] = "/tmp/kalorix-cli-XXXXXX";
        path = mkdtemp(name);
    }
    ~TempFolder() { fs::remove_all(path); }
    fs::path path;
};

// A toolbox folder of the tests' own: its loader links a copy of the fixture
// library by a path relative to the loader.
TEST(Cli, ToolboxFolderAndRelativePaths)
{
    TempFolder box;
    fs::copy_file(FIXTURE_LIBRARY, box.path / "libfixture.so");
    std::ofstream(box.path / "loader.kal") << "link(\"libfixture.so\", \"fixture_entry\", [\"fixture_count\"]);\n";
    TempFolder broken;
    std::ofstream(broken.path / "loader.kal") << "link(\"libfixture.so\", \"fixture_entry\", \"fixture_count\")\n";
    TempFolder scripts;
    fs::copy_file(FIXTURE_LIBRARY, scripts.path / "libnear.so");
    std::ofstream(scripts.path / "run.kal") << "link(\"libnear.so\", \"fixture_entry\", \"fixture_count\");\n"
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
        {{"--no-toolbox", "-e", "link(\"libnear.so\", \"fixture_entry\", \"fixture_count\")"}, "", "",
         "error 999: link: Cannot load " + fs::current_path().string() + "/libnear.so: " +
             fs::current_path().string() + "/libnear.so: cannot open shared object file: No such file or directory\n",
         1},  // -e resolves against the current folder
    };
    for (const Case& c : cases)
    {
        check(c);
    }
}

}  // namespace
