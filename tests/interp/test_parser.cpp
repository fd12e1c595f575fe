// The lexer and parser: where a syntax error is reported and what it says,
// and the shapes of trees that the language's looser rules give.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "interp/parser.hxx"

namespace
{

using kal::interp::Expr;
using kal::interp::parse;
using kal::interp::ParseError;
using kal::interp::Program;

Program parsed(const std::string& source)
{
    auto result = parse(source);
    if (const auto* error = std::get_if<ParseError>(&result))
    {
        ADD_FAILURE() << source << ": line " << error->where.line << ", column " << error->where.column << ": "
                      << error->message;
        return {};
    }
    return std::get<Program>(result);
}

// The matrix that program, one statement, gives; null, with a failure, when
// it is not that.
const Expr* onlyMatrix(const Program& program)
{
    if (program.size() != 1 || program[0].value.kind != Expr::Kind::Matrix)
    {
        ADD_FAILURE() << "not one statement giving a matrix: " << program.size() << " statement(s)";
        return nullptr;
    }
    return &program[0].value;
}

// A script in a file of its own, read by blocks as the session reads files.
class ScriptFile
{
public:
    explicit ScriptFile(const std::string& source) : m_file(std::tmpfile())
    {
        if (m_file != nullptr)
        {
            std::fwrite(source.data(), 1, source.size(), m_file);
            std::fflush(m_file);
            std::rewind(m_file);
        }
    }
    ~ScriptFile()
    {
        if (m_file != nullptr)
        {
            std::fclose(m_file);
        }
    }
    ScriptFile(const ScriptFile&) = delete;
    ScriptFile& operator=(const ScriptFile&) = delete;

    bool opened() const { return m_file != nullptr; }
    int descriptor() const { return fileno(m_file); }

private:
    std::FILE* m_file;
};

struct SyntaxCase
{
    std::string source;
    int line;
    int column;
    std::string message;
    bool incomplete = false;
};

TEST(Parser, SyntaxErrorsNameTheirPlace)
{
    const SyntaxCase cases[] = {
        {")", 1, 1, "expected an expression, found ')'"},
        {"x = 1\ny = (2)", 2, 5, "expected an expression, found '('"},
        {"a = b = 1", 1, 7, "expected the end of the statement, found '='"},
        {"1 2", 1, 3, "expected the end of the statement, found a number"},
        {"f(1 2)", 1, 5, "expected ',' or ')' in the arguments of f, found a number"},
        {"f(1,)", 1, 5, "expected an expression, found ')'"},
        {"f(1) = 2", 1, 6, "only a name or [names] can be assigned"},
        {"f (1) = 2", 1, 7, "only a name or [names] can be assigned"},
        {"Inf = 2", 1, 5, "only a name or [names] can be assigned"},  // a number, not a name
        {"\"s\" = 2", 1, 5, "only a name or [names] can be assigned"},
        {"x\n= 1", 2, 1, "expected an expression, found '='"},  // the line ended the statement x
        {"x = y = 1", 1, 7, "expected the end of the statement, found '='"},
        {"[a, 1] = f()", 1, 5, "the left of '=' must hold names only"},
        {"[a; b] = f()", 1, 1, "the left of '=' must be one row of names"},
        {"[] = f()", 1, 1, "the left of '=' must be one row of names"},
        {"[1 a] = f()", 1, 2, "the left of '=' must hold names only"},   // numbers first, then a name
        {"[ 1 2] = f()", 1, 3, "the left of '=' must hold names only"},  // numbers only
        {"-x", 1, 2, "'-' must be followed by a number, found the name x"},
        {"--1", 1, 2, "'-' must be followed by a number, found '-'"},
        {"[1 2; 3]", 1, 8, "rows of a matrix must have one length: 2 then 1"},
        {"[1,,2]", 1, 4, "expected a matrix element before ','"},
        {"[,1]", 1, 2, "expected a matrix element before ','"},
        {"[1,]", 1, 4, "expected a matrix element after ','"},
        {"[1-2]", 1, 3, "expected ',' or a blank between matrix elements, found '-'"},
        {"[\"a\"\"b\"]", 1, 5, "expected ',' or a blank between matrix elements, found a string"},
        {"3x", 1, 1, "malformed number: unexpected 'x' after 3"},
        // the same after a run of plain numbers in a matrix, which are read at once
        {"[1 2 3x]", 1, 6, "malformed number: unexpected 'x' after 3"},
        {"[1 2 3 4.5.6]", 1, 8, "malformed number: unexpected '.' after 4.5"},
        {"[1 2 3 1e+]", 1, 8, "malformed number: the exponent has no digits"},
        {"[1 2 3-4]", 1, 7, "expected ',' or a blank between matrix elements, found '-'"},
        {"[1 2 3; 4 5]", 1, 12, "rows of a matrix must have one length: 3 then 2"},
        {"[1 2  3,,4]", 1, 9, "expected a matrix element before ','"},
        {"1.2.3", 1, 1, "malformed number: unexpected '.' after 1.2"},
        {"x = 1e+", 1, 5, "malformed number: the exponent has no digits"},
        {"\"abc", 1, 1, "unterminated string"},
        {"\"ab\ncd\"", 1, 1, "unterminated string"},
        {"\"ab\\", 1, 1, "unterminated string"},
        {"\"a\\qb\"", 1, 3, "unknown escape: backslash then 'q' (known: \\\" \\\\ \\n \\t \\xHH)"},
        {"\"\\x4g\"", 1, 2, "\\x must be followed by two hexadecimal digits"},
        {"'a'", 1, 1, "unexpected \"'\": strings are written in double quotes"},
        {"x = 1 @", 1, 7, "unexpected '@'"},
        {std::string("x\x01"), 1, 2, "unexpected byte 0x01"},
        {"x\x7f", 1, 2, "unexpected byte 0x7f"},  // DEL, the last ASCII code, prints nothing
        {"\xc3\xa9t\xc3\xa9 = 1", 1, 1, "unexpected byte 0xc3"},
        {"# only a comment\n  zeros(2", 2, 10, "expected ',' or ')' in the arguments of zeros, found end of input", true},
        {"[1 2", 1, 5, "expected ']' to close the matrix opened at line 1, column 1", true},
        {"f(\n", 2, 1, "expected an expression, found end of input", true},
        {std::string(300, '['), 1, 257, "brackets and parentheses nest deeper than 256"},
    };
    for (const SyntaxCase& c : cases)
    {
        SCOPED_TRACE(c.source);
        auto result = parse(c.source);
        const auto* error = std::get_if<ParseError>(&result);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->where.line, c.line);
        EXPECT_EQ(error->where.column, c.column);
        EXPECT_EQ(error->message, c.message);
        EXPECT_EQ(error->incomplete, c.incomplete);
        EXPECT_EQ(kal::interp::needsMoreInput(c.source), c.incomplete);
    }
}

TEST(Parser, StatementsAndWhatTheyShow)
{
    Program program = parsed("a = 1; b = 2, c\n\n;; d # e = 3;\r\n[p, q] = f(1);");
    ASSERT_EQ(program.size(), 5u);
    EXPECT_EQ(program[0].targets, std::vector<std::string>{"a"});
    EXPECT_FALSE(program[0].show);
    EXPECT_EQ(program[1].targets, std::vector<std::string>{"b"});
    EXPECT_TRUE(program[1].show);
    EXPECT_TRUE(program[2].targets.empty());
    EXPECT_TRUE(program[2].show);
    EXPECT_EQ(program[3].value.name, "d");  // the comment hides "e = 3;"
    EXPECT_TRUE(program[3].show);
    EXPECT_EQ(program[4].targets, (std::vector<std::string>{"p", "q"}));
    EXPECT_TRUE(program[4].bracketed);
    EXPECT_FALSE(program[4].show);
    EXPECT_EQ(program[4].value.kind, Expr::Kind::Call);
    EXPECT_EQ(program[4].value.where.line, 4);
}

TEST(Parser, BlanksSeparateMatrixElements)
{
    struct Case
    {
        std::string source;
        std::size_t rows;
        std::size_t cols;
    };
    const Case cases[] = {
        {"[f (1)]", 1, 1},  // no expression starts with '(': a call, blank or not
        {"[f (1) g]", 1, 2},
        {"[f(1, 2) g(3)]", 1, 2},  // blanks inside a call's parentheses separate nothing
        {"[1 -2]", 1, 2},
        {"[1 - 2]", 1, 2},          // there is no subtraction: 1 and -2
        {"[1 2\n3 4]", 2, 2},
        {"[1,\n2]", 1, 2},          // a line ending after ',' goes on with the row
        {"[1 2;]", 1, 2},
        {"[;\n;]", 0, 0},
        {"[]", 0, 0},
        {"[[1] [2]]", 1, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.source);
        const Program program = parsed(c.source);
        const Expr* matrix = onlyMatrix(program);
        ASSERT_NE(matrix, nullptr);
        EXPECT_EQ(static_cast<std::size_t>(matrix->rows), c.rows);
        EXPECT_EQ(static_cast<std::size_t>(matrix->cols), c.cols);
    }
    Program call = parsed("f (1,\n  2)");
    ASSERT_EQ(call.size(), 1u);
    EXPECT_EQ(call[0].value.kind, Expr::Kind::Call);
    EXPECT_EQ(call[0].value.args.size(), 2u);
}

TEST(Parser, NumberLiterals)
{
    struct Case
    {
        std::string source;
        double value;
        bool negative;
    };
    const Case cases[] = {
        {"3", 3, false},
        {"-1.5", -1.5, true},
        {".5", 0.5, false},
        {"5.", 5, false},
        {"1e308", 1e308, false},
        {"1E-3", 1e-3, false},
        {"1e999", HUGE_VAL, false},   // too large reads as Inf
        {"1e400", HUGE_VAL, false},
        {"-1e400", -HUGE_VAL, true},
        {"1e-999", 0, false},         // too small as zero
        {"1e-400", 0, false},
        {"0.00001e-320", 0, false},
        {"1e-320", 1e-320, false},    // subnormal, not zero
        {"007", 7, false},
        {"1.7976931348623157e308", 1.7976931348623157e308, false},
        {"1.7976931348623159e308", HUGE_VAL, false},  // rounds past the largest double
        {"-0", 0, true},              // unary minus keeps the sign of zero
        {"- 0", 0, true},
        {"Inf", HUGE_VAL, false},
        {"-Inf", -HUGE_VAL, true},
        {"4.9406564584124654e-324", 4.9406564584124654e-324, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.source);
        Program program = parsed(c.source);
        ASSERT_EQ(program.size(), 1u);
        ASSERT_EQ(program[0].value.kind, Expr::Kind::Number);
        EXPECT_EQ(program[0].value.number, c.value);
        EXPECT_EQ(std::signbit(program[0].value.number), c.negative);
    }
    Program nan = parsed("NaN");
    ASSERT_EQ(nan.size(), 1u);
    EXPECT_TRUE(std::isnan(nan[0].value.number));
}

// Short decimals take a quicker reading than long ones; both must give the
// double from_chars gives, to the last bit, also at the boundary between
// them (15 and 16 digits) and where rounding is closest to a tie.
TEST(Parser, NumbersReadAsFromCharsReadsThem)
{
    std::vector<std::string> texts = {"9007199254740993", "900719925474099.3", "999999999999999",
                                      "9999999999999999", "0.1",  "0.000000000000001", "0.3",
                                      "123456789012345.", "1.00000000000005", "0.999999999999999",
                                      "2.2250738585072014", "5e-324", "0.30000000000000004",
                                      // 16 digits, where reading the digits first and then
                                      // dividing would round twice and be a bit off
                                      "95142426273599.37", "984575670374010.3", "97998.17706322331"};
    std::mt19937_64 random(42);
    for (int k = 0; k < 20000; ++k)
    {
        const int digits = 1 + static_cast<int>(random() % 18);
        std::string text;
        for (int d = 0; d < digits; ++d)
        {
            text += static_cast<char>('0' + random() % 10);
        }
        text.insert(random() % (text.size() + 1), ".");
        texts.push_back(text);
    }
    std::string source = "[";
    for (const std::string& text : texts)
    {
        source += text + " ";
    }
    Program program = parsed(source + "]");
    ASSERT_EQ(program.size(), 1u);
    const auto& numbers = program[0].value.numbers;
    ASSERT_EQ(numbers.size(), texts.size());
    for (std::size_t k = 0; k < texts.size(); ++k)
    {
        double expected = 0;
        std::from_chars(texts[k].data(), texts[k].data() + texts[k].size(), expected);
        EXPECT_EQ(numbers[k], expected) << texts[k];
    }
}

// A matrix keeps its number literals apart from its other elements, each of
// which knows its place: the session puts both back in the order written.
TEST(Parser, MatrixElementsKeepTheirPlaces)
{
    struct Case
    {
        std::string source;
        int rows;
        int cols;
        std::vector<double> numbers;
        std::vector<std::size_t> places;  // of the elements that are no number literals
        int firstNumberColumn;            // 0: none
    };
    const Case cases[] = {
        {"[1 2 3]", 1, 3, {1, 2, 3}, {}, 2},
        {"[a b]", 1, 2, {}, {0, 1}, 0},
        {"[1 a 2; f(3) -4 .5]", 2, 3, {1, 2, -4, 0.5}, {1, 3}, 2},
        {"[x 1e3 2.5E-1 -1e400 12345678901234567]", 1, 5, {1e3, 0.25, -HUGE_VAL, 12345678901234567.0}, {0}, 4},
        {"[-1 -2, - 3\n4 5 6]", 2, 3, {-1, -2, -3, 4, 5, 6}, {}, 2},
        {"[\"s\" 1 2 3 [4] 5]", 1, 6, {1, 2, 3, 5}, {0, 4}, 6},
        {"[1 2\t3 Inf 4,5 NaN]", 1, 7, {1, 2, 3, HUGE_VAL, 4, 5, 0}, {}, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.source);
        const Program program = parsed(c.source);
        const Expr* found = onlyMatrix(program);
        ASSERT_NE(found, nullptr);
        const Expr& matrix = *found;
        EXPECT_EQ(matrix.rows, c.rows);
        EXPECT_EQ(matrix.cols, c.cols);
        ASSERT_EQ(matrix.numbers.size(), c.numbers.size());
        for (std::size_t k = 0; k < c.numbers.size(); ++k)
        {
            if (std::isnan(matrix.numbers[k]))
            {
                EXPECT_EQ(c.source.find("NaN") != std::string::npos && k + 1 == c.numbers.size(), true);
                continue;
            }
            EXPECT_EQ(matrix.numbers[k], c.numbers[k]) << k;
        }
        std::vector<std::size_t> places;
        for (const Expr& element : matrix.args)
        {
            places.push_back(element.element);
        }
        EXPECT_EQ(places, c.places);
        if (c.firstNumberColumn > 0)
        {
            EXPECT_EQ(matrix.firstNumber.line, 1);
            EXPECT_EQ(matrix.firstNumber.column, c.firstNumberColumn);
        }
    }
}

// A long literal in a script file: a million numbers of every form, with a
// few other elements among them, read through block ends as from_chars
// reads each number.
TEST(Parser, AMillionNumbersFromAFileReadWhole)
{
    const char* const forms[] = {"%d", "%d.%d", "-%d", "%de%d", "%d.%dE-%d", "0.%d", "12345678901234%d", "%d."};
    std::mt19937 random(7);
    std::string source = "x = [";
    std::vector<std::string> texts;
    std::vector<std::size_t> places;
    for (std::size_t k = 0; k < 1000000; ++k)
    {
        if (k % 100000 == 99999)
        {
            places.push_back(k);
            source += "f(1)";
        }
        else
        {
            char text[64];
            std::snprintf(text, sizeof text, forms[random() % std::size(forms)], static_cast<int>(random() % 1000),
                          static_cast<int>(random() % 300), static_cast<int>(random() % 30));
            texts.push_back(text);
            source += text;
        }
        source += k % 1000 == 999 ? ";\n" : (k % 7 == 0 ? "  " : " ");
    }
    source += "];\n";
    const ScriptFile file(source);
    ASSERT_TRUE(file.opened());
    kal::interp::Input input(file.descriptor());
    kal::interp::Parser parser(input);
    std::optional<kal::interp::Statement> statement = parser.next();
    ASSERT_TRUE(statement.has_value());
    const Expr& matrix = statement->value;
    EXPECT_EQ(matrix.rows, 1000);
    EXPECT_EQ(matrix.cols, 1000);
    ASSERT_EQ(matrix.numbers.size(), texts.size());
    std::size_t wrong = 0;
    for (std::size_t k = 0; k < texts.size(); ++k)
    {
        const bool negative = texts[k][0] == '-';
        double expected = 0;
        std::from_chars(texts[k].data() + (negative ? 1 : 0), texts[k].data() + texts[k].size(), expected);
        if (matrix.numbers[k] != (negative ? -expected : expected) && wrong++ < 5)
        {
            ADD_FAILURE() << texts[k] << " read as " << matrix.numbers[k];
        }
    }
    std::vector<std::size_t> found;
    for (const Expr& element : matrix.args)
    {
        found.push_back(element.element);
    }
    EXPECT_EQ(found, places);
}

// A number longer than the bytes a file is read by (a block) reads whole,
// as short ones do.
TEST(Parser, ANumberLongerThanABlockReadsWhole)
{
    const std::string zeros(300 * 1024, '0');
    const std::pair<std::string, double> cases[] = {
        {zeros + "1.5", 1.5},
        {"0." + zeros + "1e307208", 1e7},  // 307200 zeros after the point
        {"1" + zeros + "e-307200", 1.0},
    };
    for (const auto& [number, value] : cases)
    {
        SCOPED_TRACE(number.size());
        const std::string source = "x = [" + number + " 2]\n";
        const ScriptFile file(source);
        ASSERT_TRUE(file.opened());
        kal::interp::Input input(file.descriptor());
        kal::interp::Parser parser(input);
        std::optional<kal::interp::Statement> statement = parser.next();
        ASSERT_TRUE(statement.has_value());
        EXPECT_EQ(statement->value.numbers, (std::vector<double>{value, 2}));
    }
}

// A script file is read a block at a time: a number, a name or a comment
// cut by a block's end reads as a whole.
TEST(Parser, TokensCutByABlockEndReadWhole)
{
    constexpr std::size_t block = 64 * 1024;
    for (const std::string cut : {"x = 1234.5678e2", "abcdefgh_12 = 7", "# a comment; x = 1"})
    {
        for (std::size_t before = 1; before < cut.size(); before += 3)
        {
            SCOPED_TRACE(cut + " cut after " + std::to_string(before));
            std::string script(block - before, ' ');
            script += cut + "\n y = 2.5\n";
            const ScriptFile file(script);
            ASSERT_TRUE(file.opened());
            kal::interp::Input input(file.descriptor());
            kal::interp::Parser parser(input);
            std::vector<kal::interp::Statement> statements;
            while (std::optional<kal::interp::Statement> statement = parser.next())
            {
                statements.push_back(std::move(*statement));
            }
            const bool comment = cut[0] == '#';
            ASSERT_EQ(statements.size(), comment ? 1u : 2u);
            if (!comment)
            {
                EXPECT_EQ(statements[0].targets, std::vector<std::string>{cut.substr(0, cut.find(' '))});
                EXPECT_EQ(statements[0].value.number, cut[0] == 'x' ? 123456.78 : 7);
            }
            EXPECT_EQ(statements.back().value.number, 2.5);
            EXPECT_EQ(statements.back().where.column, 2);
        }
    }
}

// The shape of a statement, as the session reads it.
std::string described(const kal::interp::Statement& statement)
{
    std::string text = std::to_string(statement.where.line) + ":" + std::to_string(statement.where.column) + " ";
    for (const std::string& target : statement.targets)
    {
        text += target + " ";
    }
    text += statement.bracketed ? "[] " : "";
    text += statement.show ? "shown " : "";
    const Expr& value = statement.value;
    text += std::to_string(static_cast<int>(value.kind)) + " " + value.name + value.text + " " +
            std::to_string(value.number) + " " + std::to_string(value.rows) + "x" + std::to_string(value.cols);
    for (double number : value.numbers)
    {
        text += " " + std::to_string(number);
    }
    for (const Expr& arg : value.args)
    {
        text += " (" + std::to_string(static_cast<int>(arg.kind)) + " " + arg.name + arg.text + " " +
                std::to_string(arg.args.size()) + " " + std::to_string(arg.element) + ")";
    }
    return text;
}

// One statement reused for a whole script, as a session reads it, holds
// what a new one for each statement holds: nothing of the statements before
// it, from a script or from a block of a file, with names cut by the
// block's end or not.
TEST(Parser, AReusedStatementHoldsOnlyItsOwn)
{
    const std::string script = "[d, n] = foo6(x, b);\nx = 1\n[1 a; f(2) 3]\n\"s\"\nabc = Inf\n"
                               "[p, q, r] = g(h(1), [2 3], \"t\")\ny\n-2;\nz = [];\n";
    std::vector<std::string> fresh;
    for (const kal::interp::Statement& statement : parsed(script))
    {
        fresh.push_back(described(statement));
    }
    ASSERT_EQ(fresh.size(), 9u);
    constexpr std::size_t block = 64 * 1024;
    for (std::size_t before = 0; before <= script.size(); before += 5)
    {
        SCOPED_TRACE(before);
        const std::string padded = std::string(block - before, ' ') + script;
        const ScriptFile file(padded);
        ASSERT_TRUE(file.opened());
        kal::interp::Input input(file.descriptor());
        kal::interp::Parser parser(input);
        kal::interp::Statement statement;
        std::vector<std::string> reused;
        while (parser.next(statement))
        {
            if (statement.where.line == 1)
            {
                statement.where.column -= static_cast<int>(block - before);  // the padding's
            }
            reused.push_back(described(statement));
        }
        EXPECT_EQ(reused, fresh);
    }
}

// What the parser records of each statement it reads, "error" for a syntax error.
std::vector<std::string> records(kal::interp::Input& input)
{
    kal::interp::Parser parser(input);
    std::string record;
    parser.record(&record);
    kal::interp::Statement statement;
    std::vector<std::string> found;
    for (bool more = true; more;)
    {
        try
        {
            more = parser.next(statement);
            found.push_back(more ? record : "end");
        }
        catch (const ParseError&)
        {
            found.push_back("error");
        }
    }
    return found;
}

// A statement's record (what the fault walk runs again) is its own bytes,
// from its first token through its separator: not the blanks and comments
// before it, not what is left of a line after a syntax error; whole when a
// block of the file ends within it.
TEST(Parser, RecordsEachStatementsOwnBytes)
{
    const std::string script = "  x = 1; # one\n\n# two\n  c_sum(1,\n 2)  # three\n"
                               "y = [1 2\n3 4], z = \"a;b\"\nbad(, 1)\nw = 5";
    kal::interp::Input text(script);
    EXPECT_EQ(records(text), (std::vector<std::string>{"x = 1;", "c_sum(1,\n 2)  # three\n", "y = [1 2\n3 4],",
                                                       "z = \"a;b\"\n", "error", "w = 5", "end"}));

    std::string padded(64 * 1024 - 4, ' ');
    padded += "abc = 12345\n";
    const ScriptFile file(padded);
    ASSERT_TRUE(file.opened());
    kal::interp::Input blocks(file.descriptor());
    EXPECT_EQ(records(blocks), (std::vector<std::string>{"abc = 12345\n", "end"}));
}

// Only Inf and NaN are number names: other spellings a number reader might
// take stay names of the language.
TEST(Parser, OtherSpellingsOfInfinityAreNames)
{
    const std::pair<const char*, Expr::Kind> cases[] = {
        {"inf", Expr::Kind::Name},      {"Infinity", Expr::Kind::Name}, {"nan", Expr::Kind::Name},
        {"INF", Expr::Kind::Name},      {"nan(1)", Expr::Kind::Call},   {"infinity(2)", Expr::Kind::Call},
    };
    for (const auto& [source, kind] : cases)
    {
        SCOPED_TRACE(source);
        Program program = parsed(source);
        ASSERT_EQ(program.size(), 1u);
        EXPECT_EQ(program[0].value.kind, kind);
    }
}

TEST(Parser, StringEscapesGiveBytes)
{
    struct Case
    {
        std::string source;
        std::string bytes;
    };
    const Case cases[] = {
        {R"("")", ""},
        {R"("say \"hi\"")", "say \"hi\""},
        {R"("a\\b")", "a\\b"},
        {R"("\n\t")", "\n\t"},
        {R"("\x41\x7a\xff\x00!")", std::string("Az\xff\0!", 5)},
        {"\"h\xc3\xa9 # not a comment\"", "h\xc3\xa9 # not a comment"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.source);
        Program program = parsed(c.source);
        ASSERT_EQ(program.size(), 1u);
        ASSERT_EQ(program[0].value.kind, Expr::Kind::String);
        EXPECT_EQ(program[0].value.text, c.bytes);
    }
}

}  // namespace
