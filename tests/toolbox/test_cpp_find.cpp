// cpp_find through the host: offsets, every misuse with its exact report,
// host-heap buffers given back on every path, and a search that agrees with
// the plain definition and stays linear where a plain scan does not.
#include <algorithm>
#include <random>
#include <string>

#include "interp/freed_memory.hxx"
#include "little_memory.hxx"
#include "toolbox_session.hxx"

namespace
{

using trevak::test::Error;
using trevak::test::Expect;
using trevak::test::Failure;
using trevak::test::Result;

class CppFind : public trevak::test::ToolboxSession
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(run("t = \"hello world\"; w = \"world\"; x = 3; m = [\"a\" \"bb\"; \"ccc\" \"dddd\"];"));
        watched = {"t", "w", "x", "m"};
    }

    double found(const std::string& text, const std::string& pattern)
    {
        session.setVariable("text", string(text));
        session.setVariable("pattern", string(pattern));
        auto offset = std::dynamic_pointer_cast<types::Double>(value("cpp_find(text, pattern)"));
        return offset != nullptr && offset->getSize() == 1 ? offset->get(0) : -2;
    }

    static trevak::test::Value string(const std::string& text)
    {
        auto value = std::make_shared<types::String>(1, 1);
        value->set(0, text);
        return value;
    }
};

struct Case
{
    const char* call;
    Expect want;
};

const Case cases[] = {
    {"cpp_find(t, w)", Result("6")},
    {"cpp_find(t, \"o\")", Result("4")},  // the first of two
    {"cpp_find(\"aaaa\", \"aa\")", Result("0")},
    {"cpp_find(\"abababc\", \"ababc\")", Result("2")},  // after a partial match that overlaps the real one
    {"cpp_find(t, t)", Result("0")},
    {"cpp_find(t, \"\")", Result("0")},
    {"cpp_find(\"\", \"\")", Result("0")},
    {"cpp_find(\"\", \"a\")", Result("-1")},
    {"cpp_find(w, t)", Result("-1")},
    {"cpp_find(\"Hello\", \"hello\")", Result("-1")},
    {"cpp_find(t, \"worlds\")", Result("-1")},
    {"cpp_find(\"d\\xc3\\xa9j\\xc3\\xa0 vu\", \"vu\")", Result("7")},  // offsets count bytes
    {"cpp_find(\"\\xff\\x01\\tz\", \"\\tz\")", Result("2")},
    // what a fast search gets wrong: the last bytes of the text, partial
    // matches that overlap the real one, a pattern longer than the text,
    // first bytes repeated, a pattern that is almost periodic
    {"cpp_find(\"abcabd\", \"abd\")", Result("3")},
    {"cpp_find(\"abcabd\", \"d\")", Result("5")},
    {"cpp_find(\"aabaabaaab\", \"aaab\")", Result("6")},
    {"cpp_find(\"abababac\", \"ababac\")", Result("2")},
    {"cpp_find(\"a\", \"aa\")", Result("-1")},
    {"cpp_find(\"abc\", \"abcd\")", Result("-1")},
    {"cpp_find(\"aaaaab\", \"aab\")", Result("3")},
    {"cpp_find(\"aaaaaaaaaaaaaaaaaaaa\", \"aaaaaaaaaaaaaaab\")", Result("-1")},
    {"cpp_find(\"xaaaaaaaaaaaaaaaaaab\", \"aaaaaaaaaaaaaaab\")", Result("4")},
    // the scan looks for the pattern's last byte: in the text's first bytes,
    // before the pattern could end there, and at its last; also first in the pattern
    {"cpp_find(\"bbxab\", \"xab\")", Result("2")},
    {"cpp_find(\"abab\", \"ab\")", Result("0")},
    {"cpp_find(\"xyz\", \"x\")", Result("0")},
    {"cpp_find(\"aaab\", \"b\")", Result("3")},
    {"cpp_find(\"aabaaba\", \"aba\")", Result("1")},
    {"cpp_find(\"bc\", \"abc\")", Result("-1")},
    {"cpp_find(\"b\", \"abc\")", Result("-1")},
    // each string ends at its first NUL byte, as a C string does
    {"cpp_find(\"ab\\x00cd\", \"cd\")", Result("-1")},
    {"cpp_find(\"abcd\", \"b\\x00z\")", Result("1")},
    {"cpp_find(\"abcd\", \"\\x00z\")", Result("0")},
    {"cpp_find(\"a\\x00bcd\", \"bcd\")", Result("-1")},  // within the bytes before the pattern could end
    {"cpp_find(\"a\\x00ab\", \"ab\")", Result("-1")},    // before the first candidate
    {"cpp_find(\"ab\\x00b\", \"b\")", Result("1")},
    {"cpp_find(t)", Failure(77, "cpp_find: Wrong number of input argument(s): 2 expected.\n")},
    {"cpp_find(t, w, w)", Failure(77, "cpp_find: Wrong number of input argument(s): 2 expected.\n")},
    {"cpp_find()", Failure(77, "cpp_find: Wrong number of input argument(s): 2 expected.\n")},
    {"[p, q] = cpp_find(t, w)", Failure(78, "cpp_find: Wrong number of output argument(s): 1 expected.\n")},
    {"cpp_find(x, w)", Failure(999, "cpp_find: Wrong type for input argument #1: string expected.\n")},
    {"cpp_find(true, x)", Failure(999, "cpp_find: Wrong type for input argument #1: string expected.\n")},
    {"cpp_find(m, x)", Failure(999, "cpp_find: Wrong type for input argument #2: string expected.\n")},
    {"cpp_find(t, [true false])", Failure(999, "cpp_find: Wrong type for input argument #2: string expected.\n")},
    // a string matrix is refused before its lengths are asked for: under
    // AddressSanitizer the host writing four lengths into room for one fails
    {"cpp_find(m, w)", Failure(999, "cpp_find: Wrong size for input argument #1: string expected.\n")},
    {"cpp_find(t, m)", Failure(999, "cpp_find: Wrong size for input argument #2: string expected.\n")},
    {"cpp_find([\"a\" \"b\"], w)", Failure(999, "cpp_find: Wrong size for input argument #1: string expected.\n")},
    {"cpp_find([\"a\"; \"b\"], w)", Failure(999, "cpp_find: Wrong size for input argument #1: string expected.\n")},
    {"cpp_find(t, [\"a\" \"b\"])", Failure(999, "cpp_find: Wrong size for input argument #2: string expected.\n")},
    {"cpp_find(t, [\"a\"; \"b\"])", Failure(999, "cpp_find: Wrong size for input argument #2: string expected.\n")},
    {"cpp_find(m, m)", Failure(999, "cpp_find: Wrong size for input argument #1: string expected.\n")},
};

TEST_F(CppFind, GivesTheFirstOffsetOrTheExactError)
{
    for (const Case& c : cases)
    {
        check(c.call, c.want);
    }
}

TEST_F(CppFind, ReportsEveryFailureOfAHostOperationAndGivesItsBuffersBack)
{
    const std::vector<Error> want = {
        {21, "cpp_find: No variable at position 1."},
        {21, "cpp_find: No variable at position 2."},
        {23, "cpp_find: Unable to read the variable at position 1."},  // type
        {23, "cpp_find: Unable to read the variable at position 2."},
        {23, "cpp_find: Unable to read the variable at position 1."},  // shape
        {23, "cpp_find: Unable to read the variable at position 1."},  // length
        {999, "cpp_find: No more memory.\n"},                           // its buffer
        {23, "cpp_find: Unable to read the variable at position 1."},  // text
        {23, "cpp_find: Unable to read the variable at position 2."},
        {23, "cpp_find: Unable to read the variable at position 2."},
        {999, "cpp_find: No more memory.\n"},
        {23, "cpp_find: Unable to read the variable at position 2."},
        {26, "cpp_find: No more memory for the variable at position 3."},
    };
    EXPECT_EQ(walkFaults("cpp_find(t, w)"), want);
}

TEST_F(CppFind, TranslatesItsMessagesInTheDefaultDomain)
{
    trevak::test::inFrench([&] {
        check("cpp_find(x, w)",
              Failure(999, "cpp_find : Type erroné de l'argument d'entrée n°1 : une chaîne est attendue.\n"));
        check("cpp_find(t, m)",
              Failure(999, "cpp_find : Taille erronée de l'argument d'entrée n°2 : une chaîne est attendue.\n"));
    });
}

// The lowest offset at which pattern stands in text, by the definition.
double plainFirstOffset(const std::string& text, const std::string& pattern)
{
    for (std::size_t offset = 0; offset + pattern.size() <= text.size(); ++offset)
    {
        if (text.compare(offset, pattern.size(), pattern) == 0)
        {
            return static_cast<double>(offset);
        }
    }
    return -1;
}

TEST_F(CppFind, AgreesWithThePlainDefinitionOnRandomStrings)
{
    std::mt19937 random(20261220);  // fixed: a failure can be replayed
    std::uniform_int_distribution<int> letter(0, 2);
    auto draw = [&](int longest) {
        std::string text(std::uniform_int_distribution<std::size_t>(0, static_cast<std::size_t>(longest))(random), 'a');
        for (char& c : text)
        {
            c = static_cast<char>("ab\xc3"[letter(random)]);  // few letters, so that matches are common
        }
        return text;
    };
    // texts of up to 200 bytes: offsets probed 64 at a time, then the last ones
    for (int n = 0; n < 3000; ++n)
    {
        const std::string text = draw(200);
        const std::string pattern = draw(5);
        ASSERT_EQ(found(text, pattern), plainFirstOffset(text, pattern)) << "'" << text << "', '" << pattern << "'";
    }
}

// 'a' repeated, with the pattern's first, middle and last bytes where it
// would stand every gap bytes: as many offsets, a gap apart, at which it is
// compared and fails.
std::string candidatesEvery(std::size_t gap, std::size_t size, const std::string& pattern)
{
    std::string text(size, 'a');
    const std::size_t length = pattern.size();
    for (std::size_t start = 0; start + length <= size; start += gap)
    {
        text[start] = pattern.front();
        text[start + length / 2] = pattern[length / 2];
        text[start + length - 1] = pattern.back();
    }
    return text;
}

// A failed comparison of a short pattern counts 8 bytes (and one more per
// 32 bytes of the pattern), let pass while the failures count no more than
// the bytes up to the pattern's end and 1 KiB; past that, strstr goes on.
// Every 7 bytes, the 1022nd failure, at 7147, brings the switch; every 8, none does.
struct DenseCase
{
    const char* what;
    std::string pattern;
    std::size_t gap;
    std::size_t placed;  // where the pattern is written, or npos
    std::size_t nul;     // where a NUL ends the text, or npos
    double want;
};

constexpr std::size_t nowhere = std::string::npos;
constexpr std::size_t denseSize = 40000;

const std::string longPattern = "x" + std::string(63, 'z') + "y";  // every 9 bytes, the switch at 9720; every 10, none

const DenseCase denseCases[] = {
    {"at the candidate that brings the switch", "xzwy", 7, 7147, nowhere, 7147},
    {"just before it", "xzwy", 7, 7140, nowhere, 7140},
    {"after the switch", "xzwy", 7, 20000, nowhere, 20000},
    {"at the very end, after the switch", "xzwy", 7, denseSize - 4, nowhere, denseSize - 4},
    {"at the very end, just sparse enough", "xzwy", 8, denseSize - 4, nowhere, denseSize - 4},
    {"nowhere, just too dense", "xzwy", 7, nowhere, nowhere, -1},
    {"nowhere, just sparse enough", "xzwy", 8, nowhere, nowhere, -1},
    {"past a NUL, after the switch", "xzwy", 7, 20000, 17000, -1},
    {"past a NUL before the switch", "xzwy", 7, 20000, 600, -1},
    {"past a NUL, just sparse enough", "xzwy", 8, 20000, 17000, -1},
    {"just too dense for a longer pattern", longPattern, 9, 30000, nowhere, 30000},
    {"just sparse enough for a longer pattern", longPattern, 10, 30000, nowhere, 30000},
    // 'x' 'a' 'y' 'y' at 7147 fails as the candidate that brings the switch; the pattern stands a byte on
    {"a byte after the candidate that brings the switch", "xyyy", 7, 7148, nowhere, 7148},
};

TEST_F(CppFind, FindsTheFirstOffsetOnEitherSideOfTheSwitchToStrstr)
{
    for (const DenseCase& c : denseCases)
    {
        std::string text = candidatesEvery(c.gap, denseSize, c.pattern);
        if (c.placed != nowhere) text.replace(c.placed, c.pattern.size(), c.pattern);
        if (c.nul != nowhere) text[c.nul] = '\0';
        EXPECT_EQ(found(text, c.pattern), c.want) << c.what;
        EXPECT_EQ(plainFirstOffset(text.substr(0, text.find('\0')), c.pattern), c.want) << c.what;
    }
}

TEST_F(CppFind, AgreesWithThePlainDefinitionWhereCandidatesComeAboutAsDenseAsTheSwitch)
{
    std::mt19937 random(20261221);  // fixed: a failure can be replayed
    for (int n = 0; n < 300; ++n)
    {
        // one 'b' in about 3 to 20 bytes: the switch comes anywhere, or never
        std::bernoulli_distribution b(1.0 / std::uniform_int_distribution<int>(3, 20)(random));
        std::string text(20000, 'a');
        for (char& c : text)
        {
            if (b(random)) c = 'b';
        }
        // a piece of the text ending in a 'b', so that it is found, often after others end there
        const std::size_t end = text.find('b', std::uniform_int_distribution<std::size_t>(0, 19999)(random));
        if (end == std::string::npos) continue;
        const std::size_t longest = std::min<std::size_t>(end + 1, 600);
        const std::size_t length = std::uniform_int_distribution<std::size_t>(1, longest)(random);
        const std::string pattern = text.substr(end + 1 - length, length);
        ASSERT_EQ(found(text, pattern), plainFirstOffset(text, pattern)) << "text " << n << ", '" << pattern << "'";
    }
}

TEST_F(CppFind, StaysLinearOnTextsThatMakeAPlainScanQuadratic)
{
    // A plain scan compares about a million bytes at each of three million
    // offsets here; a linear search answers at once.
    const std::string text(4'000'000, 'a');
    const std::string pattern = std::string(1'000'000, 'a') + 'b';
    EXPECT_EQ(found(text, pattern), -1);
    EXPECT_EQ(found(text + 'b', pattern), 3'000'000);
    // a short pattern: a search that looks at its first bytes alone would
    // compare it at every offset
    const std::string shortPattern = std::string(15, 'a') + 'b';
    EXPECT_EQ(found(text, shortPattern), -1);
    EXPECT_EQ(found(text + 'b', shortPattern), 4'000'000 - 15);
    std::string periodic;
    while (periodic.size() < 4'000'000)
    {
        periodic += "ab";
    }
    EXPECT_EQ(found(periodic, "abababababababac"), -1);
    EXPECT_EQ(found(periodic + "ac", "abababababababac"), 4'000'000 - 14);
    // first and last bytes at every other offset, the mismatch late
    EXPECT_EQ(found(periodic, "ababababababacab"), -1);
    EXPECT_EQ(found(periodic + "ababababacab", "ababababababacab"), 4'000'000 - 4);
}

TEST_F(CppFind, StaysLinearWhereEveryOffsetStartsALongPartialMatch)
{
    // At each of six million offsets the pattern's first and last bytes
    // stand, and its first million (or half million, its middle byte among
    // them): a search that compares there, even one that looks at a few of
    // its bytes first, takes hours; a linear one answers at once. No time is
    // asserted: the test's timeout bounds it.
    const std::string text(8'000'000, 'a');
    for (const std::size_t before : {1'000'000, 500'000})
    {
        const std::string pattern = std::string(before, 'a') + 'b' + std::string(1'999'999 - before, 'a');
        EXPECT_EQ(found(text, pattern), -1) << "b after " << before;
    }
}

TEST_F(CppFind, InLittleMemoryReportsTheCopyItHasNoRoomForAndGivesItsBuffersBack)
{
    if (!trevak::test::kLittleMemoryWorks || !trevak::test::roomIsTheProgramsOwn())
    {
        GTEST_SKIP() << "no address-space limit under the sanitizers, and under valgrind an operator new that "
                        "finds no memory ends the program";
    }
    // 64 MiB with its NUL: room for the host-heap buffer it is read into,
    // none for the copy made of it
    session.setVariable("big", string(std::string((64 << 20) - 1, 'a')));
    kal::interp::giveBackFreedMemory();  // the text's first copy, freed: no room left over
    EXPECT_TRUE(trevak::test::withLittleMemory(96 << 20, [&] {
        const std::size_t blocks = session.heap().outstanding();
        const std::optional<Error> error = run("cpp_find(big, \"b\");");
        return error && *error == Error{999, "cpp_find: No more memory.\n"} && session.heap().outstanding() == blocks;
    }));
}

}  // namespace
