// Sessions with the host's own functions: what statements show and assign,
// the errors of misused builtins, and how a script goes on after an error.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "interp/session.hxx"

namespace
{

using kal::interp::Session;

// Everything a finished run leaves behind, held by value: the session and its streams are gone by
// the time a test looks at it.
struct Outcome
{
    bool clean;
    std::string out;
    std::string err;
    // What lastError() held after the run. It is optional, so a test asserts that it is set before
    // reading number or message.
    std::optional<kal::output::Error> error;
};

// Runs one script in a session of its own, so variables and ans set by one case can't leak into
// the next. A test that needs state to last over several runs builds its Session itself instead of
// calling this.
Outcome run(const std::string& code, bool keepGoing = false)
{
    // Declared before the session, which writes to them, so they are destroyed after it.
    std::ostringstream out;
    std::ostringstream err;
    Session session(out, err);
    bool clean = session.run(code, std::filesystem::current_path(), keepGoing);
    // str() copies the text, so the result does not depend on the local streams.
    return {clean, out.str(), err.str(), session.lastError()};
}

// Each script must print exactly the given text and report nothing. What is shown depends on how a
// statement ends: a semicolon silences it, while a comma, a line feed or the end of the script
// lets it show. So "x = 1, y = 2; z = 3" prints x and z but not y.
TEST(Session, ResultsOfBuiltins)
{
    struct Case
    {
        const char* code;
        // The whole output, compared character for character, so alignment blanks and the last
        // line feed count. It is empty when nothing is to be shown.
        const char* out;
    };
    // A single size means a square: zeros(3) is 3x3 and zeros(0) is 0x0. Only trailing ones are
    // dropped from the sizes, so 2, 3, 1, 1 becomes 2 3 but 2, 1, 3 stays. reshape fills column
    // after column: 1 to 6 laid out as 3x2 puts 1 2 3 in the first column and 4 5 6 in the second,
    // which prints as rows 1 4, 2 5 and 3 6. One complex element makes the whole matrix complex,
    // and the real ones get +0i.
    const Case cases[] = {
        {"3", "ans = 3\n"},
        {"x = 3;", ""},
        {"x = 3; x", "ans = 3\n"},
        {"x = 3; y = x", "y = 3\n"},
        {"zeros", "ans = 0\n"},  // a bare name calls with no arguments
        {"true", "ans = true\n"},
        {"false()", "ans = false\n"},
        {"size(zeros(3))", "ans = 1x2 double\n  3 3\n"},
        {"size(ones(2, 3, 1, 1))", "ans = 1x2 double\n  2 3\n"},  // trailing singletons go
        {"size(zeros(2, 1, 3))", "ans = 1x3 double\n  2 1 3\n"},
        {"size(zeros(0))", "ans = 1x2 double\n  0 0\n"},
        {"a = ones(2, 2); a = zeros(2, 2)", "a = 2x2 double\n  0 0\n  0 0\n"},  // on storage just freed
        {"b = true(1, 3); b = false(1, 3)", "b = 1x3 boolean\n  false false false\n"},
        {"size(true(4, 5, 6, 7))", "ans = 1x4 double\n  4 5 6 7\n"},
        {"ones(2, 2)", "ans = 2x2 double\n  1 1\n  1 1\n"},
        {"true(1, 2)", "ans = 1x2 boolean\n  true true\n"},
        {"false(2, 1)", "ans = 2x1 boolean\n  false\n  false\n"},
        {"reshape([1 2 3 4 5 6], 3, 2)", "ans = 3x2 double\n  1 4\n  2 5\n  3 6\n"},
        {"reshape([true false], 2, 1)", "ans = 2x1 boolean\n   true\n  false\n"},
        {"reshape([\"a\" \"b\"], 2, 1)", "ans = 2x1 string\n  \"a\"\n  \"b\"\n"},
        {"reshape(complex([1 2], [3 4]), 2, 1)", "ans = 2x1 complex double\n  1+3i\n  2+4i\n"},
        {"size(reshape(zeros(0, 4), 2, 0, 5))", "ans = 1x3 double\n  2 0 5\n"},
        {"complex(1, 0)", "ans = 1+0i\n"},  // complex even when the imaginary part is zero
        {"typeof(1)", "ans = \"double\"\n"},
        {"typeof(complex(1, 2))", "ans = \"double\"\n"},
        {"typeof(true)", "ans = \"boolean\"\n"},
        {"typeof([\"a\" \"b\"])", "ans = \"string\"\n"},
        {"typeof([])", "ans = \"double\"\n"},
        {"[complex(1, 2) 3]", "ans = 1x2 complex double\n  1+2i 3+0i\n"},
        {"[[1] [2]; [3] 4]", "ans = 2x2 double\n  1 2\n  3 4\n"},
        {"[1 2 complex(0, 1); 4 5 6]", "ans = 2x3 complex double\n  1+0i 2+0i 0+1i\n  4+0i 5+0i 6+0i\n"},
        {"[1 2 3; 4 5 6]", "ans = 2x3 double\n  1 2 3\n  4 5 6\n"},  // stored column after column
        {"[-1; 2; -0]", "ans = 3x1 double\n  -1\n   2\n  -0\n"},
        {"[ones(1) 2; 3 zeros(1)]", "ans = 2x2 double\n  1 2\n  3 0\n"},
        {"[true false; false true]", "ans = 2x2 boolean\n   true false\n  false  true\n"},
        {"[\"a\" \"b\"; \"c\" typeof(1)]", "ans = 2x2 string\n  \"a\" \"b\"\n  \"c\" \"double\"\n"},
        {"1e400", "ans = Inf\n"},
        {"1e-400", "ans = 0\n"},
        {"-1e400", "ans = -Inf\n"},
        {"disp(\"a\")", "\"a\"\n"},
        {"disp(1); x = 2", "1\nx = 2\n"},
        {"inject_fault(0)", ""},
        {"x = 1, y = 2; z = 3", "x = 1\nz = 3\n"},
        {"ans = 5; ans", "ans = 5\n"},
        {"ans = 5; disp(1), ans", "1\nans = 5\n"},  // disp sets no ans
    };
    for (const Case& c : cases)
    {
        // Adds the script to any failure message; without it the shared checks below would not
        // tell which case failed.
        SCOPED_TRACE(c.code);
        Outcome r = run(c.code);
        EXPECT_EQ(r.out, c.out);
        EXPECT_TRUE(r.clean) << r.err;
        EXPECT_EQ(r.err, "");
    }
}

// A script with the one error it must raise. The message stands without the "error N: " prefix but
// with its closing line feed, as lastError() holds it.
struct ErrorCase
{
    const char* code;
    int number;
    const char* message;
};

// Checks each error twice: as the number and message kept by the session, and as the line written
// to the error stream. Both must agree, and nothing else may be written there.
TEST(Session, MisusedBuiltinsAreErrors)
{
    // Element positions are row then column, counted from 1, and kinds are compared with element
    // (1, 1). The limits are tried at the edge: 65536 x 32768 is 2147483648, one more than a value
    // may hold, and a size of 3e9 is refused even beside a 0 that would make the product empty. In
    // reshape every size is checked before the total: with 0.5 as the last size the error names
    // argument #4, not the element count. 65536 x 65536 is 2^32, which would wrap to 0 in 32 bits,
    // yet must be reported as a mismatch with 1 element.
    const ErrorCase cases[] = {
        {"nothing_here", 4, "Undefined variable or function: nothing_here.\n"},
        {"nothing_here(1)", 4, "Undefined variable or function: nothing_here.\n"},
        {"x = 1; x(1)", 999, "x is a variable, not a function: it cannot be called.\n"},
        {"x = 1; [a, b] = x", 999, "x is a variable: it gives 1 value, not 2.\n"},
        {"[a, b] = 3", 999, "Only a function call gives several values; this gives 1, not 2.\n"},
        {"a = disp(1)", 999, "disp gives no value.\n"},
        {"zeros(disp(1))", 999, "disp gives no value.\n"},
        {"[1 disp(2)]", 999, "disp gives no value.\n"},
        {"[1 \"a\"]", 999, "Matrix elements must be of one kind: element (1, 2) is string, element (1, 1) double.\n"},
        {"[true; 1]", 999, "Matrix elements must be of one kind: element (2, 1) is double, element (1, 1) boolean.\n"},
        {"[1 [2 3]]", 999, "Matrix element (1, 2) holds 2 elements; each must hold one.\n"},
        {"[1 2 \"a\"]", 999, "Matrix elements must be of one kind: element (1, 3) is string, element (1, 1) double.\n"},
        {"[1 2; 3 true]", 999, "Matrix elements must be of one kind: element (2, 2) is boolean, element (1, 1) double.\n"},
        {"[\"a\" 1]", 999, "Matrix elements must be of one kind: element (1, 2) is double, element (1, 1) string.\n"},
        {"[1 2; 3 zeros(0)]", 999, "Matrix element (2, 2) holds 0 elements; each must hold one.\n"},
        {"inf", 4, "Undefined variable or function: inf.\n"},
        {"Infinity", 4, "Undefined variable or function: Infinity.\n"},
        {"nan(1)", 4, "Undefined variable or function: nan.\n"},
        {"[zeros(0)]", 999, "Matrix element (1, 1) holds 0 elements; each must hold one.\n"},
        {"zeros(-1)", 999, "zeros: Wrong value for input argument #1: A non-negative integer expected.\n"},
        {"ones(2, 1.5)", 999, "ones: Wrong value for input argument #2: A non-negative integer expected.\n"},
        {"true(NaN)", 999, "true: Wrong value for input argument #1: A non-negative integer expected.\n"},
        {"false(Inf)", 999, "false: Wrong value for input argument #1: A non-negative integer expected.\n"},
        {"zeros(\"2\")", 999, "zeros: Wrong type for input argument #1: A real scalar expected.\n"},
        {"zeros([2 2])", 999, "zeros: Wrong type for input argument #1: A real scalar expected.\n"},
        {"zeros(complex(2, 0))", 999, "zeros: Wrong type for input argument #1: A real scalar expected.\n"},
        {"zeros(true)", 999, "zeros: Wrong type for input argument #1: A real scalar expected.\n"},
        {"true(50000, 50000)", 27, "true: Too many elements: a value holds at most 2147483647.\n"},
        {"ones(65536, 32768)", 27, "ones: Too many elements: a value holds at most 2147483647.\n"},
        {"zeros(0, 3e9)", 27, "zeros: Too many elements: a value holds at most 2147483647.\n"},
        {"[a, b] = zeros(1)", 78, "zeros: Wrong number of output argument(s): 1 expected.\n"},
        {"size()", 77, "size: Wrong number of input argument(s): 1 expected.\n"},
        {"typeof(1, 2)", 77, "typeof: Wrong number of input argument(s): 1 expected.\n"},
        {"disp()", 77, "disp: Wrong number of input argument(s): 1 expected.\n"},
        {"[a, b] = size(1)", 78, "size: Wrong number of output argument(s): 1 expected.\n"},
        {"[a, b] = disp(1)", 999, "disp gives no value.\n"},
        {"reshape(1, 1)", 77, "reshape: Wrong number of input argument(s): at least 3 expected.\n"},
        {"reshape([1 2 3], 2, 2)", 999, "reshape: Wrong size for input argument #1: 3 elements cannot be laid out as 2x2.\n"},
        {"reshape(1, 2, -1)", 999, "reshape: Wrong value for input argument #3: A non-negative integer expected.\n"},
        {"reshape(1, 65536, 65536, 0.5)", 999,
         "reshape: Wrong value for input argument #4: A non-negative integer expected.\n"},
        {"reshape(1, 65536, 65536)", 999,
         "reshape: Wrong size for input argument #1: 1 elements cannot be laid out as 65536x65536.\n"},
        {"complex(1)", 77, "complex: Wrong number of input argument(s): 2 expected.\n"},
        {"complex(\"a\", 1)", 999, "complex: Wrong type for input argument #1: A real matrix expected.\n"},
        {"complex(1, true)", 999, "complex: Wrong type for input argument #2: A real matrix expected.\n"},
        {"complex(complex(1, 2), 1)", 999, "complex: Wrong type for input argument #1: A real matrix expected.\n"},
        {"complex([1 2], [1; 2])", 999,
         "complex: Wrong size for input argument #2: Same size as input argument #1 expected.\n"},
        {"inject_fault()", 77, "inject_fault: Wrong number of input argument(s): 1 expected.\n"},
        {"inject_fault(-1)", 999, "inject_fault: Wrong value for input argument #1: A non-negative integer expected.\n"},
        {"inject_fault(3e9)", 999, "inject_fault: Wrong value for input argument #1: At most 2147483647 expected.\n"},
        {"bindtextdomain(\"d\")", 77, "bindtextdomain: Wrong number of input argument(s): 2 expected.\n"},
        {"bindtextdomain(1, \"x\")", 999, "bindtextdomain: Wrong type for input argument #1: A string expected.\n"},
        {"bindtextdomain(\"d\", [\"a\" \"b\"])", 999,
         "bindtextdomain: Wrong type for input argument #2: A string expected.\n"},
        {"bindtextdomain(\"\", \"x\")", 999,
         "bindtextdomain: Wrong value for input argument #1: A non-empty string expected.\n"},
        {"x = (", 2, "line 1, column 5: expected an expression, found '('\n"},
    };
    for (const ErrorCase& c : cases)
    {
        SCOPED_TRACE(c.code);
        Outcome r = run(c.code);
        EXPECT_FALSE(r.clean);
        // An ASSERT, not an EXPECT: the next lines dereference the optional. A failure here leaves
        // the whole test, so later cases are not run.
        ASSERT_TRUE(r.error);
        EXPECT_EQ(r.error->number, c.number);
        EXPECT_EQ(r.error->message, c.message);
        std::string line = "error " + std::to_string(c.number) + ": " + c.message;
        EXPECT_EQ(r.err, line);  // the one line feed of the message ends the line
    }
}

// A failing statement must leave its targets as they were, be it a named variable, the implicit
// ans or several names at once. One session serves all the runs, since the old values have to
// survive from one to the next.
TEST(Session, AnErrorAssignsNothing)
{
    std::ostringstream out;
    std::ostringstream err;
    Session session(out, err);
    // The semicolons keep this silent, so the output is still empty when the loop checks it.
    ASSERT_TRUE(session.run("x = 1; ans = 2; a = 3; b = 4;"));
    // Between them these aim at every variable set above: x, then ans through a bare call, then a
    // and b together, then x again through a bad matrix and through a call that gives no value.
    const char* failing[] = {"x = zeros(-1)", "zeros(-1)", "[a, b] = size(1)", "x = [1 \"a\"]", "x = disp(1)"};
    for (const char* code : failing)
    {
        SCOPED_TRACE(code);
        EXPECT_FALSE(session.run(code));
        // The stream gathers the output of all runs so far, so this also catches text left by an
        // earlier one.
        EXPECT_EQ(out.str(), "");
    }
    // Reading ans after disp(x) is sound because disp sets no ans; it still holds the 2 from the
    // start.
    ASSERT_TRUE(session.run("disp(x), disp(ans), disp(a), disp(b)"));
    EXPECT_EQ(out.str(), "1\n2\n3\n4\n");
}

// Runs the same script both ways. It has two failing lines among three good ones, so stopping
// shows only a, while going on shows a, b and c and reports both errors in order.
TEST(Session, AScriptStopsAtItsFirstErrorUnlessToldToGoOn)
{
    const std::string script = "a = 1\nnope\nb = 2\nzeros(-1)\nc = 3";
    Outcome stops = run(script);
    EXPECT_FALSE(stops.clean);
    EXPECT_EQ(stops.out, "a = 1\n");
    EXPECT_EQ(stops.err, "error 4: Undefined variable or function: nope.\n");

    Outcome goesOn = run(script, true);
    EXPECT_FALSE(goesOn.clean);
    EXPECT_EQ(goesOn.out, "a = 1\nb = 2\nc = 3\n");
    EXPECT_EQ(goesOn.err,
              "error 4: Undefined variable or function: nope.\n"
              "error 999: zeros: Wrong value for input argument #1: A non-negative integer expected.\n");
    ASSERT_TRUE(goesOn.error);
    EXPECT_EQ(goesOn.error->number, 999);  // the last one reported
}

// A script runs a statement at a time: what stands before a syntax error has
// run; after it, reading goes on at the next line, and only --keep-going
// runs what follows.
TEST(Session, ASyntaxErrorStopsWhereItIs)
{
    struct Case
    {
        const char* code;
        // Handed on to run(): whether the lines after the error are still run.
        bool keepGoing;
        const char* out;
        // The whole error stream, so a case with two errors also fixes their number and order.
        const char* err;
    };
    // Lines and columns count from 1. In "x = = 3" the second '=' is at column 5; in "b = [1 2",
    // eight characters long, the missing bracket is reported at column 9, just past the end. A
    // statement runs only once it has been read in full: "x = 1 @ y = 2" shows no x, although the
    // part before the '@' would be valid alone. An unterminated string ends with its line, so q =
    // 5 on the next one still runs.
    const Case cases[] = {
        {"a = 1\ndisp(2)\nb = [1 2", false, "a = 1\n2\n",
         "error 2: line 3, column 9: expected ']' to close the matrix opened at line 3, column 5\n"},
        {"c_sum = 1\nx = = 3\ny = 2", false, "c_sum = 1\n", "error 2: line 2, column 5: expected an expression, found '='\n"},
        {"a = 1\nx = = 3\nb = 2", true, "a = 1\nb = 2\n", "error 2: line 2, column 5: expected an expression, found '='\n"},
        // The rest of the line goes with the error, even after a separator.
        {"a = 1, x = ); b = 2\nc = 3", true, "a = 1\nc = 3\n",
         "error 2: line 1, column 12: expected an expression, found ')'\n"},
        // An error inside brackets open over several lines: each line after it
        // is read afresh, and may fail again.
        {"m = [1 2\n3 x=\n4]\nd = 4", true, "d = 4\n",
         "error 2: line 2, column 4: expected ',' or a blank between matrix elements, found '='\n"
         "error 2: line 3, column 2: expected the end of the statement, found ']'\n"},
        {"\"abc\nq = 5\n\"de\\q\" r = 6\ns = 7", true, "q = 5\ns = 7\n",
         "error 2: line 1, column 1: unterminated string\n"
         "error 2: line 3, column 4: unknown escape: backslash then 'q' (known: \\\" \\\\ \\n \\t \\xHH)\n"},
        {"x = (\n", true, "", "error 2: line 1, column 5: expected an expression, found '('\n"},
        {"x = 1 @ y = 2\nz = 3", true, "z = 3\n", "error 2: line 1, column 7: unexpected '@'\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        Outcome r = run(c.code, c.keepGoing);
        EXPECT_FALSE(r.clean);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

// Assigning a variable to another, or showing it through ans, must hand on the same object. The
// test compares addresses, since equal contents would also pass with a copy.
TEST(Session, VariablesAreSharedNotCopied)
{
    std::ostringstream out;
    std::ostringstream err;
    Session session(out, err);
    auto value = std::make_shared<types::Double>(2, 2);
    std::fill_n(value->get(), 3, 0.0);  // a new value's elements start unwritten
    // Elements are stored column after column, so index 3 of a 2x2 value is row 2, column 2: the 7
    // shows at the bottom right.
    value->get()[3] = 7;
    session.setVariable("m", value);
    // The first statement is silent and the second, a bare name, sets and shows ans. That is why
    // the output below has ans only.
    ASSERT_TRUE(session.run("n = m; m"));
    EXPECT_EQ(session.variable("n").get(), value.get());
    EXPECT_EQ(session.variable("ans").get(), value.get());
    EXPECT_EQ(out.str(), "ans = 2x2 double\n  0 0\n  0 7\n");

    session.setVariable("m", nullptr);  // unsets it
    EXPECT_EQ(session.variable("m"), nullptr);
    // An unset name fails like one that was never defined, with error 4.
    EXPECT_FALSE(session.run("m"));
    EXPECT_EQ(session.lastError()->number, 4);
}

// A file that can't be opened must come back as an ordinary session error, with a false result and
// a lastError(), and not as an exception.
TEST(Session, RunFileReportsAnUnreadableFile)
{
    std::ostringstream out;
    std::ostringstream err;
    Session session(out, err);
    EXPECT_FALSE(session.runFile("/nonexistent/script.kal"));
    ASSERT_TRUE(session.lastError());
    EXPECT_EQ(session.lastError()->number, 999);
    // The words after the path are the system's own text for a missing file, so this check depends
    // on the platform's wording.
    EXPECT_EQ(session.lastError()->message, "Cannot read /nonexistent/script.kal: No such file or directory\n");
}

}  // namespace
