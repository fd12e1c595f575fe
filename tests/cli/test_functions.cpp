// functions(): what is registered, by which library, on which interface;
// help(): how to use the host, and each function's help as its toolbox ships it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kalorix_process.hxx"
#include "little_memory.hxx"
#include "temp_folder.hxx"

namespace
{

namespace fs = std::filesystem;
using trevak::test::kalorix;
using trevak::test::tokens;

// A toolbox of a test's own, in folder/name: its loader.kal holds loader.
std::string toolbox(const fs::path& folder, const std::string& name, const std::string& loader)
{
    fs::create_directory(folder / name);
    std::ofstream(folder / name / "loader.kal") << loader;
    return (folder / name).string();
}

// With the synopsis of each function, from the help the toolbox ships.
TEST(Functions, ListsTheToolboxByLibraryAndInterface)
{
    // The toolbox is loaded here, as no option turns it off, so the expected listing has to change
    // whenever a toolbox function is added, renamed or given another synopsis.
    const trevak::test::Run run = kalorix({"-e", "functions()"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // A row holds the name, the library, the interface, then the synopsis and description. Rows
    // are sorted by name across the libraries, not grouped by them: foo of trevak_c comes after
    // cpp_sum of trevak_cpp. The output is compared in the form tokens gives it, with single
    // blanks between columns and no newline after the last row.
    EXPECT_EQ(tokens(run.out), "c_error trevak_c stack c_error(...): "
                               "fails, to show how a stack gateway reports an error\n"
                               "c_error6 trevak_c value c_error6(...): "
                               "fails, to show how a value gateway reports an error\n"
                               "c_multiplybypi trevak_c stack c_multiplybypi(m): "
                               "every element of a matrix of doubles times π\n"
                               "c_multiplybypi6 trevak_c value c_multiplybypi6(m): "
                               "every element of a matrix of doubles times π\n"
                               "c_sub trevak_c stack c_sub(a, b): the first real scalar minus the second\n"
                               "c_sub6 trevak_c value c_sub6(a, b): the first real scalar minus the second\n"
                               "c_sum trevak_c stack c_sum(a, b): the sum of two real scalars\n"
                               "c_sum6 trevak_c value c_sum6(a, b): the sum of two real scalars\n"
                               "cpp_error trevak_cpp object cpp_error(...): "
                               "fails, to show how an object gateway reports an error\n"
                               "cpp_find trevak_cpp stack cpp_find(text, pattern): "
                               "the byte offset of the first pattern in text, or -1\n"
                               "cpp_foo trevak_cpp object [d, n] = cpp_foo(m, b): "
                               "the doubles doubled and the booleans negated\n"
                               "cpp_multiplybypi trevak_cpp object cpp_multiplybypi(m): "
                               "every element of a matrix of doubles times π\n"
                               "cpp_sub trevak_cpp object cpp_sub(a, b): the first real scalar minus the second\n"
                               "cpp_sum trevak_cpp object cpp_sum(a, b): the sum of two real scalars\n"
                               "foo trevak_c stack [d, n] = foo(m, b): "
                               "the doubles of m doubled and the booleans of b negated\n"
                               "foo6 trevak_c value [d, n] = foo6(m, b): "
                               "the doubles doubled and the booleans negated\n"
                               "fortran_sum trevak_fortran stack fortran_sum(a, b): "
                               "the sum of two real scalars, by a Fortran routine");
}

// Without the toolbox, the registry holds just what the script itself links, so both the empty
// listing and a listing of two known functions can be checked.
TEST(Functions, ShowsWhatIsLinkedAndIsMisusedLikeAnyBuiltin)
{
    // FIXTURE_LIBRARY is joined to its neighbours as adjacent string literals, so it has to be
    // defined as a quoted string.
    const std::string linkFixture =
        "link(\"" FIXTURE_LIBRARY "\", \"fixture\", [\"fixture_echo\" \"fixture_count\"]);";
    // Kept in a named string because the table takes its c_str(), a pointer that is valid only
    // while this string lives.
    const std::string listLinked = linkFixture + " functions()";
    // Columns are code, exit status, output and errors. The linked rows come out sorted,
    // fixture_count first although fixture_echo is linked first, and end at the interface, since
    // no help was bound to supply a synopsis. A wrong argument count is error 77; asking for a
    // value is error 999.
    const trevak::test::Script scripts[] = {
        {"functions()", 0, "No function is registered.", ""},
        {"functions();", 0, "No function is registered.", ""},  // a listing is what it is for
        {listLinked.c_str(), 0,
         "fixture_count fixture object\nfixture_echo fixture object", ""},
        {"functions(1)", 1, "", "error 77: functions: Wrong number of input argument(s): 0 expected."},
        {"x = functions()", 1, "", "error 999: functions gives no value."},
    };
    for (const auto& script : scripts)
    {
        SCOPED_TRACE(script.code);
        const trevak::test::Run run = kalorix({"--no-toolbox", "-e", script.code}, "", trevak::test::untranslatedEnvironment);
        EXPECT_EQ(run.status, script.status);
        EXPECT_EQ(tokens(run.out), script.out);
        EXPECT_EQ(tokens(run.err), script.err);
    }
}

// A null gateway makes no function: the entry's registration is refused,
// nothing is listed, and the name stays undefined.
TEST(Functions, ANullGatewayIsNeverRegistered)
{
    // One statement a line, in this order: the listing after the link shows what was registered,
    // and the call after that shows what the refused name means to a script.
    const std::string script = "link(\"" FIXTURE_LIBRARY "\", \"fixture\", [\"fixture_echo\" \"fixture_null\"])\n"
                               "functions()\n"
                               "fixture_null()\n";
    // With --keep-going the listing and the call still run after link has failed, so one run shows
    // all three results.
    const trevak::test::Run run =
        kalorix({"--no-toolbox", "--keep-going", "-e", script}, "", trevak::test::untranslatedEnvironment);
    // One failed statement is enough for status 1, even though functions() succeeded in between.
    EXPECT_EQ(run.status, 1);
    // The refusal concerns its own entry alone: fixture_echo, named before it in the same link
    // call, stays registered.
    EXPECT_EQ(tokens(run.out), "fixture_echo fixture object");
    // Compared raw, so the order counts as well: the error of link first, then that of the call to
    // the undefined name.
    EXPECT_EQ(run.err, "error 999: link: " FIXTURE_LIBRARY " registered no function fixture_null.\n"
                       "error 4: Undefined variable or function: fixture_null.\n");
}

// A function registered over another library's, or under the name of one of
// the host's own functions, which calls find first, says so on standard
// error, one line per name, whether a loader or a user linked it. A library
// that registers its own name again says nothing, nor does trevak alone.
TEST(Functions, AFunctionHidingAnotherSaysSo)
{
    trevak::test::TempFolder folder;
    const std::string trevak = TREVAK_TOOLBOX_DIR;
    const std::string other = toolbox(folder.path, "other",
                                      "link(\"" ANY_NAME_LIBRARY "\", \"any_name_entry\", "
                                      "[\"c_sum\" \"size\" \"fresh\"]);\n");
    const std::string hides = "link: c_sum of any_name_entry hides c_sum of trevak_c.\n";
    const std::string hidden = "link: size of any_name_entry is hidden by the host's own function size.\n";
    const trevak::test::Command commands[] = {
        {{"--toolbox", trevak, "--toolbox", other, "-e", "c_sum(3, 8), size([1 2])"}, "",
         "ans = 1\nans = 1x2 double\n1 2", hides + hidden, 0},
        {{"--toolbox", trevak, "--toolbox", other, "-e", "1;"}, "", "",
         "link : c_sum de any_name_entry masque c_sum de trevak_c.\n"
         "link : size de any_name_entry est masquée par la fonction size de l'hôte.\n",
         0, trevak::test::frenchEnvironment},
        {{"--toolbox", other, "--toolbox", other, "-e", "1;"}, "", "", hidden, 0},
        {{"--toolbox", other, "-e", "link(\"" + trevak + "/libtrevak_c.so\", \"trevak_c\", \"c_sum\"); c_sum(3, 8)"},
         "", "ans = 11",
         hidden + "link: c_sum of trevak_c hides c_sum of any_name_entry.\n", 0},
        {{"-e", "c_sum(3, 8)"}, "", "ans = 11", "", 0},
        {{"--toolbox", trevak, "--toolbox", trevak, "-e", "c_sum(3, 8)"}, "", "ans = 11", "", 0},
    };
    for (const trevak::test::Command& command : commands)
    {
        trevak::test::expectCommand(command);
    }
}

// Every function of the toolbox has its section of the reference: what it
// takes, gives and how it fails, with an example.
TEST(Help, ShowsEachFunctionsSectionOfTheReference)
{
    // The same 17 names as in the listing test above, written out by hand; a function new to the
    // toolbox has to be added in both places.
    const char* names[] = {"c_sum", "c_sub", "c_multiplybypi", "foo", "c_error", "c_sum6", "c_sub6",
                           "c_multiplybypi6", "foo6", "c_error6", "cpp_find", "cpp_sum", "cpp_sub",
                           "cpp_multiplybypi", "cpp_foo", "cpp_error", "fortran_sum"};
    for (const char* name : names)
    {
        SCOPED_TRACE(name);
        const trevak::test::Run run = kalorix({"-e", std::string("help(\"") + name + "\")"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        // rfind with position 0 can match only at the very start, so this is a prefix test: it
        // gives 0 if the output begins with the heading and npos otherwise.
        EXPECT_EQ(run.out.rfind("## ", 0), 0u) << run.out;
        EXPECT_NE(run.out.find("- `"), std::string::npos);
        // The parenthesis is part of what is sought, so a section that mentions only c_sum6( does
        // not pass for c_sum.
        EXPECT_NE(run.out.find(std::string(name) + "("), std::string::npos) << run.out;
        // An example is recognised by a line of its result, indented by four blanks and marked #>.
        EXPECT_NE(run.out.find("    #> "), std::string::npos) << "no example in:\n" << run.out;
        // The newline before the marks keeps the section's own heading, at offset 0, from
        // matching, and the blank after them lets deeper headings such as ### through.
        EXPECT_EQ(run.out.find("\n## "), std::string::npos) << "more than its section:\n" << run.out;
    }
    const trevak::test::Run sums = kalorix({"-e", "help(\"c_sum\")"});
    // A section's heading need not be the function's name: c_sum is found by its entry line under
    // a heading about sums and differences.
    EXPECT_EQ(sums.out.rfind("## Sums and differences\n\n- `c_sum(a, b)`: the sum of two real scalars\n", 0), 0u);
}

TEST(Help, SaysHowToUseTheHostAndIsMisusedLikeAnyBuiltin)
{
    const std::string linkFixture = "link(\"" FIXTURE_LIBRARY "\", \"fixture\", \"fixture_echo\");";
    // A host function such as zeros is answered with status 0, while an unknown name is an error.
    // The NUL is written as an escape for the interpreter to expand, since a command-line argument
    // cannot hold a raw one. The two bindhelp rows differ in cause: the first path does not exist,
    // the second does but is a folder.
    const trevak::test::Script scripts[] = {
        {"help(\"zeros\")", 0, "zeros is one of the host's own functions: help() lists them.", ""},
        {"help(\"nope\")", 1, "", "error 999: help: There is no function nope."},
        {"help(1)", 1, "", "error 999: help: Wrong type for input argument #1: A string expected."},
        {"help(\"zeros\\x00\")", 1, "",
         "error 999: help: Wrong value for input argument #1: A string without NUL bytes expected."},
        {"help(\"a\", \"b\")", 1, "", "error 77: help: Wrong number of input argument(s): 0 to 1 expected."},
        {"x = help()", 1, "", "error 999: help gives no value."},
        {"bindhelp(\"/nonexistent.md\")", 1, "",
         "error 999: bindhelp: Cannot read the help file /nonexistent.md: No such file or directory."},
        {"bindhelp(\"/\")", 1, "", "error 999: bindhelp: The help file / is not a regular file."},
    };
    for (const auto& script : scripts)
    {
        SCOPED_TRACE(script.code);
        const trevak::test::Run run = kalorix({"--no-toolbox", "-e", script.code});
        EXPECT_EQ(run.status, script.status);
        EXPECT_EQ(tokens(run.out), script.out);
        EXPECT_EQ(tokens(run.err), script.err);
    }
    // A function that is registered but has no help gets a plain sentence on standard output,
    // unlike the unknown name above, which is an error.
    const trevak::test::Run noHelp = kalorix({"--no-toolbox", "-e", linkFixture + "help(\"fixture_echo\")"});
    EXPECT_EQ(noHelp.out, "fixture_echo, of fixture, has no help: its toolbox ships none.\n");
    const trevak::test::Run usage = kalorix({"--no-toolbox", "-e", "help()"});
    EXPECT_EQ(usage.status, 0);
    // Only fragments are sought, so the rest of the usage text can be reworded without touching
    // this test.
    for (const char* said : {"help(\"NAME\")", "functions()", "The host's own functions: zeros, ones,", "help."})
    {
        EXPECT_NE(usage.out.find(said), std::string::npos) << said << " not in:\n" << usage.out;
    }
}

// A help file's sections, each found by the names its lines declare and
// ended by the next heading of its level or above; a name declared again, by
// a later file, takes the later entry.
TEST(Help, ReadsAHelpFilesSections)
{
    trevak::test::TempFolder folder;
    std::ofstream(folder.path / "a.md") << "# A toolbox\n\nIntroduction.\n\n## Twice\n\n- `twice(x)`: two x\n"
                                           "- `[a, b] = both (x)`: x twice over\n\nMore.\n\n"
                                           "# Appendix\n\nNot of a section.\n\n## Other\n\n- `other()`: o\n";
    std::ofstream(folder.path / "b.md") << "## Again\n- `other()`: o again\n";
    std::ofstream(folder.path / "c.md") << "## Unended\n- `last()`: the file's last line has no line feed";
    const std::string bind = "bindhelp(\"" + (folder.path / "a.md").string() + "\"); ";
    struct Case
    {
        std::string code;
        std::string out;
    };
    const Case cases[] = {
        {bind + "help(\"twice\")", "## Twice\n\n- `twice(x)`: two x\n- `[a, b] = both (x)`: x twice over\n\nMore.\n"},
        {bind + "help(\"both\")", "## Twice\n\n- `twice(x)`: two x\n- `[a, b] = both (x)`: x twice over\n\nMore.\n"},
        {bind + "help(\"other\")", "## Other\n\n- `other()`: o\n"},
        {bind + "bindhelp(\"" + (folder.path / "b.md").string() + "\"); help(\"other\")",
         "## Again\n- `other()`: o again\n"},
        {"bindhelp(\"" + (folder.path / "c.md").string() + "\"); help(\"last\")",
         "## Unended\n- `last()`: the file's last line has no line feed\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        const trevak::test::Run run = kalorix({"--no-toolbox", "-e", c.code});
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, c.out);
    }
}

// A function without a section says whether its toolbox (the folder whose
// loader linked it) ships help at all: another toolbox's help says nothing
// of it.
TEST(Help, SaysWhetherAFunctionsToolboxShipsHelp)
{
    trevak::test::TempFolder folder;
    const std::string documented =
        toolbox(folder.path, "documented",
                "link(\"" FIXTURE_LIBRARY "\", \"fixture\", [\"fixture_echo\" \"fixture_count\"]);\n"
                "bindhelp(\"help.md\");\n");
    std::ofstream(folder.path / "documented" / "help.md") << "## Echo\n\n- `fixture_echo(...)`: its inputs\n";
    const std::string bare =
        toolbox(folder.path, "bare", "link(\"" ANY_NAME_LIBRARY "\", \"any_name_entry\", \"lonely\");\n");
    struct Case
    {
        const char* name;
        const char* out;
    };
    const Case cases[] = {
        {"fixture_echo", "## Echo\n\n- `fixture_echo(...)`: its inputs\n"},
        {"fixture_count", "fixture_count, of fixture, has no help: its toolbox's help has no section for it.\n"},
        {"lonely", "lonely, of any_name_entry, has no help: its toolbox ships none.\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const trevak::test::Run run = kalorix(
            {"--toolbox", documented, "--toolbox", bare, "-e", std::string("help(\"") + c.name + "\")"}, "",
            trevak::test::untranslatedEnvironment);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, c.out);
    }
}

// A help file within the size bound loads in memory in proportion to its
// size, whatever its shape: each section is kept once, however many names
// it has. Under this limit a file of the bound needs about half, while a
// copy of its one section for each of its names would take a terabyte.
TEST(Help, AHelpFileOfAnyShapeLoadsInMemoryInProportionToItsSize)
{
    if (!trevak::test::kLittleMemoryWorks)
    {
        GTEST_SKIP() << "the sanitizers' shadow memory does not fit under an address-space limit";
    }
    constexpr std::size_t bound = std::size_t{4} << 20;
    constexpr std::size_t limit = std::size_t{160} << 20;  // kalorix starts in less than 20 MiB
    // A file of the bound's size: head, then the lines that line(i) gives.
    const auto helpFile = [](std::string text, std::string (*line)(int)) {
        for (int i = 0; text.size() + line(i).size() <= bound; ++i) text += line(i);
        text.resize(bound - 1, 'x');
        return text + '\n';
    };
    struct Shape
    {
        const char* what;
        std::string text;
        std::string section;  // help("f7") shows it
    };
    const std::string oneSection = helpFile("## Many\n", [](int i) { return "- `f" + std::to_string(i) + "()`: s\n"; });
    const Shape shapes[] = {
        {"one section of all names", oneSection, oneSection},
        {"a section for each name",
         helpFile("", [](int i) { return "## " + std::to_string(i) + "\n- `f" + std::to_string(i) + "()`: s\n"; }),
         "## 7\n- `f7()`: s\n"},
    };
    trevak::test::TempFolder folder;
    for (const Shape& shape : shapes)
    {
        SCOPED_TRACE(shape.what);
        std::ofstream(folder.path / "help.md") << shape.text;
        ASSERT_EQ(fs::file_size(folder.path / "help.md"), bound);
        const std::string code = "bindhelp(\"" + (folder.path / "help.md").string() + "\"); help(\"f7\")";
        const trevak::test::Run run = kalorix({"--no-toolbox", "-e", code}, "", trevak::test::untranslatedEnvironment,
                                              trevak::test::addressSpace(limit));
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(run.out == shape.section) << run.out.substr(0, 200);
    }
    // One byte more is over the bound.
    std::ofstream(folder.path / "help.md", std::ios::app) << '\n';
    const trevak::test::Run over =
        kalorix({"--no-toolbox", "-e", "bindhelp(\"" + (folder.path / "help.md").string() + "\")"});
    EXPECT_EQ(over.err, "error 999: bindhelp: The help file " + (folder.path / "help.md").string() +
                            " is larger than 4 MiB.\n");
}

}  // namespace
