// Loading gateway libraries with link, and calls into them: how many results
// a call asks for, arguments reaching a gateway uncopied, gateway errors and
// armed faults. The gateways are the tests' own fixture library.
#include <gtest/gtest.h>

#include <libintl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "ast/live_values.hxx"
#include "error_numbers.hxx"
#include "interp/session.hxx"
#include "temp_folder.hxx"

namespace
{

namespace fs = std::filesystem;
using kal::interp::Session;

const std::string fixture = FIXTURE_LIBRARY;

std::string linkAll()
{
    return "link(\"" + fixture +
           "\", \"fixture\", [\"fixture_count\" \"fixture_echo\" \"fixture_fail\" \"fixture_alloc\" "
           "\"fixture_recount\" \"fixture_nullcount\" \"fixture_shape\" \"fixture_stretch\"]);";
}

class Linked : public ::testing::Test
{
protected:
    Linked() : session(out, err)
    {
        if (!session.run(linkAll()))
        {
            ADD_FAILURE() << "the fixture did not load: " << err.str();
        }
    }

    // Runs code from a clean slate of output; the error reported, if any.
    std::optional<kal::output::Error> run(const std::string& code)
    {
        out.str("");
        err.str("");
        return session.run(code) ? std::nullopt : session.lastError();
    }

    std::ostringstream out;
    std::ostringstream err;
    Session session;
};

using trevak::test::TempFolder;

// Every failure of link is an error of one line. An entry is what the
// library itself defines under its own name: not a routine that dlsym finds
// in one of its dependencies, nor another function of its own; both are
// refused before anything is called.
TEST(Link, FailuresAreErrors)
{
    TempFolder folder;
    const std::string borrowed = (folder.path / "libKalerror.so").string();  // Kalerror: the host's
    const std::string renamed = (folder.path / "libother.so").string();
    fs::copy_file(fixture, borrowed);
    fs::copy_file(fixture, renamed);
    struct Case
    {
        std::string code;
        int number;
        std::string message;  // the start of it where the loader's own text follows
        bool prefix = false;
    };
    const std::string notLibrary = TREVAK_SOURCE_DIR "/tests/interp/CMakeLists.txt";
    const Case cases[] = {
        {"link(\"/nonexistent/libnone.so\", \"e\", \"f\")", 999,
         "link: Cannot load /nonexistent/libnone.so: /nonexistent/libnone.so: cannot open shared object file", true},
        {"link(\"" + notLibrary + "\", \"e\", \"f\")", 999, "link: Cannot load " + notLibrary + ": ", true},
        {"link(\"" + fixture + "\", \"no_such_entry\", \"fixture_count\")", 999,
         "link: " + fixture + " has no entry no_such_entry.\n"},
        {"link(\"" + fixture + "\", \"fixture\", \"ghost\")", 999,
         "link: " + fixture + " registered no function ghost.\n"},
        {"link(\"" + fixture + "\", \"fixture\", [\"fixture_count\"; \"ghost\"])", 999,
         "link: " + fixture + " registered no function ghost.\n"},
        {"link(1, \"e\", \"f\")", 999, "link: Wrong type for input argument #1: A string expected.\n"},
        {"link(\"a\", [\"e\" \"f\"], \"f\")", 999, "link: Wrong type for input argument #2: A string expected.\n"},
        {"link(\"a\", \"e\", 3)", 999, "link: Wrong type for input argument #3: A string matrix expected.\n"},
        {"link(\"a\", \"e\")", 77, "link: Wrong number of input argument(s): 3 expected.\n"},
        {"x = link(\"a\", \"e\", \"f\")", 999, "link gives no value.\n"},
        {"link(\"" + borrowed + "\", \"Kalerror\", \"fixture_count\")", 999,
         "link: " + borrowed + " does not define the entry Kalerror itself.\n"},
        {"link(\"" + renamed + "\", \"fixture\", \"fixture_count\")", 999,
         "link: The entry of " + renamed + " must be named other, not fixture.\n"},
        {"link(\"" + fixture + "\", \"Kalerror\", \"fixture_count\")", 999,
         "link: " + fixture + " does not define the entry Kalerror itself.\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        std::ostringstream out;
        std::ostringstream err;
        Session session(out, err);
        EXPECT_FALSE(session.run(c.code));
        ASSERT_TRUE(session.lastError());
        EXPECT_EQ(session.lastError()->number, c.number);
        if (c.prefix)
        {
            EXPECT_EQ(session.lastError()->message.rfind(c.message, 0), 0u) << session.lastError()->message;
        }
        else
        {
            EXPECT_EQ(session.lastError()->message, c.message);
            // nothing printed by a borrowed routine called as an entry
            EXPECT_EQ(err.str(), "error " + std::to_string(c.number) + ": " + c.message);
        }
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(err.str().find('\n'), err.str().size() - 1) << "one line: " << err.str();
    }
}

TEST_F(Linked, HowManyResultsACallAsksFor)
{
    struct Case
    {
        const char* code;
        const char* out;  // each output is [inputs, results asked for]
    };
    const Case cases[] = {
        {"fixture_count()", "ans = 1x2 double\n  0 1\n"},
        {"fixture_count", "ans = 1x2 double\n  0 1\n"},  // a bare name calls with no arguments
        {"fixture_count(1, \"a\", true)", "ans = 1x2 double\n  3 1\n"},
        {"x = fixture_count(1)", "x = 1x2 double\n  1 1\n"},
        {"[x] = fixture_count(1)", "x = 1x2 double\n  1 1\n"},
        {"[a, b, c] = fixture_count(1, 2)",
         "a = 1x2 double\n  2 3\nb = 1x2 double\n  2 3\nc = 1x2 double\n  2 3\n"},
        {"[a b] = fixture_count", "a = 1x2 double\n  0 2\nb = 1x2 double\n  0 2\n"},
        {"[a, b] = fixture_echo(fixture_count(5, 6), 1)", "a = 1x2 double\n  2 1\nb = 1\n"},  // an argument asks for 1
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        EXPECT_FALSE(run(c.code));
        EXPECT_EQ(out.str(), c.out);
    }
}

TEST_F(Linked, ArgumentsReachTheGatewayUncopied)
{
    ASSERT_FALSE(run("x = [1 2; 3 4]; y = fixture_echo(x); [p, q] = fixture_echo(y, x);"));
    const types::InternalType* x = session.variable("x").get();
    EXPECT_EQ(session.variable("y").get(), x);
    EXPECT_EQ(session.variable("p").get(), x);
    EXPECT_EQ(session.variable("q").get(), x);

    // Calls release what they made: the count of live values stays put.
    const std::string calls = "y = fixture_echo(x); z = fixture_count(x, [1 2], \"s\"); fixture_count;";
    ASSERT_FALSE(run(calls));
    const long live = kal::ast::liveValues();
    ASSERT_FALSE(run(calls));
    EXPECT_EQ(kal::ast::liveValues(), live);
}

TEST_F(Linked, GatewayErrorsAreReportedAndAssignNothing)
{
    struct Case
    {
        const char* code;
        int number;
        const char* message;
    };
    const Case cases[] = {
        {"r = fixture_fail()", 999, "fixture_fail: This function always fails.\n"},
        {"r = fixture_echo(fixture_fail())", 999, "fixture_fail: This function always fails.\n"},
        {"[r, s] = fixture_echo(1)", 78, "fixture_echo: Wrong number of output argument(s): at most 1 expected.\n"},
        {"r = fixture_echo()", 78, "fixture_echo: Wrong number of output argument(s): at most 0 expected.\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        ASSERT_FALSE(run("r = 0; s = 0;"));
        std::optional<kal::output::Error> error = run(c.code);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->number, c.number);
        EXPECT_EQ(error->message, c.message);
        EXPECT_EQ(out.str(), "");
        EXPECT_FALSE(run("r, s"));
        EXPECT_EQ(out.str(), "ans = 0\nans = 0\n");
    }
}

// What a gateway writes through what the host handed it (its input count, an
// output slot, from its own context or from none) is the gateway's: the host
// counts, places and checks with what it keeps of its own, and a later call
// reads nothing an earlier one wrote.
TEST_F(Linked, AGatewaysWritesChangeNoCountOfTheHost)
{
    struct Case
    {
        const char* code;
        const char* out;
        int number = 0;  // the host's error, when not 0
        const char* message = "";
    };
    const Case cases[] = {
        {"fixture_recount(1)", "ans = 2\n"},
        {"fixture_recount(1, 5, 6)", "ans = 4\n"},  // 1 to 3 inputs: the host's own 3
        {"fixture_recount(100000)", "ans = 100001\n"},
        {"fixture_recount(-1, 7)", "ans = -1\n"},  // position 1 is input 1
        {"fixture_recount(-3, 5, 6, 7)", "", 77,
         "fixture_recount: Wrong number of input argument(s): 1 to 3 expected.\n"},
        {"fixture_recount(-5)", "", 21, "fixture_recount: Invalid position -4 for a new variable."},
        {"fixture_nullcount()", "ans = 1x2 double\n  0 0\n"},
        {"fixture_nullcount()", "ans = 1x2 double\n  0 0\n"},  // not the 77s of the call before
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        std::optional<kal::output::Error> error = run(c.code);
        EXPECT_EQ(out.str(), c.out);
        ASSERT_EQ(error.has_value(), c.number != 0) << (error ? error->message : "");
        if (error)
        {
            EXPECT_EQ(error->number, c.number);
            EXPECT_EQ(error->message, c.message);
        }
    }
}

// An object gateway may write a value's dimensions: a value it made may take
// any shape that holds its elements, and the host refuses one that does not;
// an input keeps the dimensions it had, and the call that changed them fails.
TEST_F(Linked, AGatewaysWritesToDimensionsLeaveEveryShapeWhole)
{
    const std::string noMatch =
        "fixture_shape: The gateway gave a value whose dimensions do not match its element count for output 1.\n";
    struct Case
    {
        const char* code;
        const char* out;
        std::string message;  // the host's error, when not empty
    };
    const Case cases[] = {
        {"fixture_shape(2, 3)", "ans = 2x3 double\n  1 3 5\n  2 4 6\n", ""},
        {"fixture_shape(6, 1)", "ans = 6x1 double\n  1\n  2\n  3\n  4\n  5\n  6\n", ""},
        {"fixture_shape(3, 3)", "", noMatch},
        {"fixture_shape(3, 0)", "", noMatch},
        {"fixture_shape(-2, -3)", "", noMatch},
        {"fixture_shape(100000, 100000)", "", noMatch},
        {"x = [1 2 3]; fixture_stretch(x)", "",
         "fixture_stretch: The gateway changed the dimensions of input argument #1.\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        std::optional<kal::output::Error> error = run(c.code);
        EXPECT_EQ(out.str(), c.out);
        ASSERT_EQ(error.has_value(), !c.message.empty()) << (error ? error->message : "");
        if (error)
        {
            EXPECT_EQ(error->number, kal::errors::ContractError);
            EXPECT_EQ(error->message, c.message);
        }
    }
    ASSERT_FALSE(run("x = [4 5 6];"));
    ASSERT_TRUE(run("fixture_stretch(x)"));
    ASSERT_FALSE(run("x, size(x)"));
    EXPECT_EQ(out.str(), "ans = 1x3 double\n  4 5 6\nans = 1x2 double\n  1 3\n");
}

TEST_F(Linked, AnArmedFaultHitsTheNextGatewayCallOnly)
{
    std::optional<kal::output::Error> error = run("inject_fault(1); zeros(2); fixture_alloc()");
    ASSERT_TRUE(error) << "builtins are no gateway calls: the fault waits for fixture_alloc";
    EXPECT_EQ(error->message, "fixture_alloc: No more memory.\n");
    EXPECT_FALSE(run("fixture_alloc()"));
    EXPECT_EQ(out.str(), "ans = 1\n");
    EXPECT_FALSE(run("inject_fault(1); inject_fault(0); fixture_alloc()"));
    EXPECT_EQ(out.str(), "ans = 1\n");
}

TEST(Link, RelativePathsResolveAgainstTheScriptsFolder)
{
    TempFolder folder;
    fs::copy_file(fixture, folder.path / "libfixture.so");
    fs::create_directory(folder.path / "sub");
    std::ofstream(folder.path / "sub" / "load.kal") << "link(\"../libfixture.so\", \"fixture\", \"fixture_count\");\n"
                                                       "bindtextdomain(\"trevak_probe\", \"catalogues\");\n";
    std::ostringstream out;
    std::ostringstream err;
    Session session(out, err);

    EXPECT_TRUE(session.runFile(folder.path / "sub" / "load.kal")) << err.str();
    EXPECT_EQ(std::string(bindtextdomain("trevak_probe", nullptr)), (folder.path / "sub" / "catalogues").string());

    EXPECT_TRUE(session.run("link(\"libfixture.so\", \"fixture\", \"fixture_count\")", folder.path)) << err.str();
    EXPECT_FALSE(session.run("link(\"libfixture.so\", \"fixture\", \"fixture_count\")", folder.path / "sub"));
    EXPECT_EQ(session.lastError()->message.rfind("link: Cannot load " + (folder.path / "sub" / "libfixture.so").string(), 0),
              0u);
    EXPECT_TRUE(session.run("bindtextdomain(\"trevak_probe\", \"/elsewhere\")", folder.path));
    EXPECT_EQ(std::string(bindtextdomain("trevak_probe", nullptr)), "/elsewhere");
}

}  // namespace
