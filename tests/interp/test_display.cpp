// How values are written: numbers that read back to the same double, complex
// elements, quoted strings, and the layout of matrices and pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>

#include "interp/display.hxx"
#include "interp/interrupt.hxx"
#include "interp/session.hxx"

namespace
{

using kal::interp::formatComplex;
using kal::interp::formatNumber;
using kal::interp::quoteString;

// A number is written with the fewest digits that read back to the same double: 0.1 stays "0.1",
// while the largest double needs all 17.
TEST(Display, Numbers)
{
    struct Case
    {
        double value;
        const char* text;
    };
    // Zero keeps its sign but NaN loses it. 123456789012 is written out in full, while 1e21 takes
    // an exponent, which has its own sign when positive.
    const Case cases[] = {
        {3, "3"},
        {-1.5, "-1.5"},
        {0.0, "0"},
        {-0.0, "-0"},
        {0.1, "0.1"},
        {1.0 / 3, "0.3333333333333333"},
        {3.141592653589793, "3.141592653589793"},
        {1e308, "1e+308"},
        {1e21, "1e+21"},
        {123456789012, "123456789012"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {HUGE_VAL, "Inf"},
        {-HUGE_VAL, "-Inf"},
        {std::nan(""), "NaN"},
        {-std::nan(""), "NaN"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(formatNumber(c.value), c.text);
    }
}

TEST(Display, NumbersReadBackBitForBit)
{
    // The fixed seed gives the same bit patterns in each run, so a failure can be repeated.
    std::mt19937_64 random(20261220);
    for (int i = 0; i < 20000; ++i)
    {
        std::uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        // Many bit patterns are NaN and all are written alike, so theirs can't be recovered from
        // the text.
        if (std::isnan(value))
        {
            continue;
        }
        const std::string text = formatNumber(value);
        const double back = text == "Inf" ? HUGE_VAL : text == "-Inf" ? -HUGE_VAL : std::strtod(text.c_str(), nullptr);
        std::uint64_t backBits;
        std::memcpy(&backBits, &back, sizeof back);
        // Compares bits because 0.0 == -0.0 holds, and a lost sign would pass a comparison of
        // values.
        ASSERT_EQ(backBits, bits) << text;
    }
}

TEST(Display, ComplexElements)
{
    struct Case
    {
        double re;
        double im;
        const char* text;
    };
    // The imaginary part's own minus joins the two parts, and a plus is put in where it has none.
    // The sign of a zero counts, so -0.0 gives "1-0i"; NaN gets a plus. A zero real part is still
    // written.
    const Case cases[] = {
        {1, 2, "1+2i"},
        {1, -2, "1-2i"},
        {0, 1, "0+1i"},
        {1, -0.0, "1-0i"},
        {-0.0, 0, "-0+0i"},
        {std::nan(""), HUGE_VAL, "NaN+Infi"},
        {-HUGE_VAL, -HUGE_VAL, "-Inf-Infi"},
        {1.5, std::nan(""), "1.5+NaNi"},
        {1e-300, 1e300, "1e-300+1e+300i"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(formatComplex(c.re, c.im), c.text);
    }
}

TEST(Display, StringsAreQuotedWithEscapes)
{
    struct Case
    {
        // A std::string rather than a char pointer, since one case starts with a zero byte and
        // needs its length of 4 given.
        std::string bytes;
        const char* text;
    };
    const Case cases[] = {
        {"hello", R"("hello")"},
        {"", R"("")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"a\\b", R"("a\\b")"},
        {"1\n2\t3", R"("1\n2\t3")"},
        {std::string("\0\x01\x1f\x7f", 4), R"("\x00\x01\x1f\x7f")"},
        {"h\xc3\xa9", "\"h\xc3\xa9\""},  // UTF-8 stays as it is
        {"\xff", "\"\xff\""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(quoteString(c.bytes), c.text);
    }
}

// Each element of a large value, as shown, is its shortest form, whatever
// its page, row and column, and whatever the widths beside it.
TEST(Display, ShownElementsAreTheirShortestForms)
{
    std::mt19937_64 random(42);
    // Drawing the exponent evenly, not the value, spreads the magnitudes over 60 powers of ten, so
    // plain and exponent forms of very different widths meet in one column.
    std::uniform_real_distribution<double> exponent(-30, 30);
    std::vector<double> values;
    std::string literal = "[";
    for (int i = 0; i < 3 * 5 * 4 * 2; ++i)
    {
        // Every third value is negative. As columns have three rows, these fill the first row of
        // each page.
        values.push_back(std::pow(10.0, exponent(random)) * (i % 3 == 0 ? -1 : 1));
        // Relies on formatNumber reading back exactly; otherwise the session would hold other
        // numbers than `values`.
        literal += formatNumber(values.back()) + " ";
    }
    literal += "]";
    std::ostringstream out;
    std::ostringstream err;
    kal::interp::Session session(out, err);
    ASSERT_TRUE(session.run("x = reshape(" + literal + ", 3, 5, 4, 2)")) << err.str();

    std::istringstream lines(out.str());
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "x = 3x5x4x2 double");
    for (int page = 0; page < 8; ++page)
    {
        std::getline(lines, line);
        // The third dimension, of 4, runs faster than the fourth: page 5 is headed "(:, :, 2, 2)".
        EXPECT_EQ(line, "(:, :, " + std::to_string(page % 4 + 1) + ", " + std::to_string(page / 4 + 1) + ")");
        for (int r = 0; r < 3; ++r)
        {
            std::getline(lines, line);
            // Reading by words skips the padding, so only the elements are compared here, not
            // their alignment.
            std::istringstream words(line);
            for (int c = 0; c < 5; ++c)
            {
                std::string word;
                words >> word;
                // Storage is column by column, then page by page, 15 elements to a page: row 1,
                // column 2 of page 1 (from 0) is element 1 + 6 + 15 = 22.
                EXPECT_EQ(word, formatNumber(values[static_cast<std::size_t>(r + 3 * c + 15 * page)]));
            }
        }
    }
    EXPECT_FALSE(std::getline(lines, line)) << line;
}

// The shown form of values built by the host's own functions.
TEST(Display, Layouts)
{
    struct Case
    {
        const char* code;
        const char* shown;
    };
    // Scalars go on the line of the name; larger values get a header, then rows indented by two.
    // Numbers are padded on the left: 1 above 1000 gets three more spaces. Strings are padded on
    // the right, except in the last column. An empty value is its header alone.
    const Case cases[] = {
        {"x = 11", "x = 11\n"},
        {"ok = true", "ok = true\n"},
        {"s = \"hello\"", "s = \"hello\"\n"},
        {"z = complex(1, 2)", "z = 1+2i\n"},
        {"x = [1 2; 3 4]", "x = 2x2 double\n  1 2\n  3 4\n"},
        {"x = [1 100; 1000 -2]", "x = 2x2 double\n     1 100\n  1000  -2\n"},  // right-aligned columns
        {"b = [true false true]", "b = 1x3 boolean\n  true false true\n"},
        {"s = [\"ab\"; \"c\"]", "s = 2x1 string\n  \"ab\"\n  \"c\"\n"},
        {"s = [\"a\" \"bcd\"; \"ef\" \"g\"]", "s = 2x2 string\n  \"a\"  \"bcd\"\n  \"ef\" \"g\"\n"},
        // Widths count the escapes as written and a UTF-8 character as one column.
        {"s = [\"\\x01\"; \"\xc3\xa9t\xc3\xa9\"; \"\\n\"]", "s = 3x1 string\n  \"\\x01\"\n  \"\xc3\xa9t\xc3\xa9\"\n  \"\\n\"\n"},
        {"s = [\"\\t\" \"x\"; \"\xc3\xa9\xc3\xa9\xc3\xa9\" \"y\"]", "s = 2x2 string\n  \"\\t\"  \"x\"\n  \"\xc3\xa9\xc3\xa9\xc3\xa9\" \"y\"\n"},
        {"z = complex([1 0; -1 2], [2 1; 0 -3])", "z = 2x2 complex double\n   1+2i 0+1i\n  -1+0i 2-3i\n"},
        {"x = reshape([1 2 3 4 5 6 7 8], 2, 2, 2)",
         "x = 2x2x2 double\n(:, :, 1)\n  1 3\n  2 4\n(:, :, 2)\n  5 7\n  6 8\n"},
        {"x = reshape([1 2 3 4], 1, 1, 2, 2)",
         "x = 1x1x2x2 double\n(:, :, 1, 1)\n  1\n(:, :, 2, 1)\n  2\n(:, :, 1, 2)\n  3\n(:, :, 2, 2)\n  4\n"},
        {"x = []", "x = 0x0 double\n"},
        {"x = zeros(0, 3)", "x = 0x3 double\n"},
        {"x = true(2, 0, 3)", "x = 2x0x3 boolean\n"},
        {"x = reshape([\"a\" \"b\"], 1, 1, 2)", "x = 1x1x2 string\n(:, :, 1)\n  \"a\"\n(:, :, 2)\n  \"b\"\n"},
        {"x = [1; 2]", "x = 2x1 double\n  1\n  2\n"},
        {"[-0 Inf -Inf NaN]", "ans = 1x4 double\n  -0 Inf -Inf NaN\n"},
        {"disp(5)", "5\n"},
        {"disp([1 2])", "1x2 double\n  1 2\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        std::ostringstream out;
        std::ostringstream err;
        kal::interp::Session session(out, err);
        EXPECT_TRUE(session.run(c.code)) << err.str();
        EXPECT_EQ(out.str(), c.shown);
    }
}

// A stream that asks for a Ctrl-C as its first write arrives, as a user
// typing it while a value is shown does.
class InterruptingBuffer : public std::stringbuf
{
protected:
    // Text inserted into the stream arrives here. It is still passed on after the request, so the
    // test can see what had been written.
    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        if (!m_asked)
        {
            kal::interp::requestInterrupt();
            m_asked = true;
        }
        return std::stringbuf::xsputn(text, count);
    }

private:
    // Keeps it to one request: another, made by a write after the first was taken, would stay
    // pending and fail the test's last check.
    bool m_asked = false;
};

// A Ctrl-C stops the showing part-way, in a value of several long rows and
// in one of a single row, and the line it left is ended.
TEST(Display, AnInterruptedShowingEndsTheLineItLeft)
{
    // Both shapes have 100,000 elements, each taking at least two characters, a 1 and a separator.
    // In the single row, only a check made within the row can stop the showing early.
    const struct
    {
        int rows;
        int cols;
    } shapes[] = {{2, 50000}, {1, 100000}};
    for (const auto& shape : shapes)
    {
        SCOPED_TRACE(std::to_string(shape.rows) + "x" + std::to_string(shape.cols));
        types::Double value(shape.rows, shape.cols);
        std::fill_n(value.get(), value.getSize(), 1.0);
        InterruptingBuffer buffer;
        std::ostream out(&buffer);
        EXPECT_THROW(kal::interp::show(out, "x", value), kal::interp::Interrupted);
        const std::string shown = buffer.str();
        EXPECT_LT(shown.size(), 100000u);  // of 200,000 and more
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back(), '\n');
        // rfind from position 0 tests for a prefix. The header and the first two elements must be
        // there, although the request came with the very first write.
        EXPECT_EQ(shown.rfind("x = " + kal::interp::header(value) + "\n  1 1", 0), 0u);
        EXPECT_FALSE(kal::interp::takeInterrupt()) << "the request was left for the next statement";
    }
}

}  // namespace
