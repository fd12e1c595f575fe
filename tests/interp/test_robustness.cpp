// Scripts made of random pieces of the language: whatever they are, each run
// ends, and everything written to the error stream is one line per error
// with a host error number.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <sstream>

#include "core/core.hxx"
#include "interp/session.hxx"

namespace
{

TEST(Robustness, RandomScriptsGiveOneLineErrorsOnly)
{
    const std::vector<std::string> pieces = {
        "(", ")", "[", "]", ",", ";", "\n", " ", "=", "-", "0", "1", "2", "1.5", "-1", "Inf", "NaN", "1e", "\"s\"",
        "\"", "\\", "\"\\x4\"", "\"\\n\"", "#", "'", "x", "y", "ans", "zeros", "ones", "true", "false", "reshape",
        "complex", "size", "typeof", "disp", "link", "bindtextdomain", "inject_fault", "nope", "\x80", "\t", "@"};
    const std::regex errorLine(R"(error (2|4|27|77|78|999): [^\n]*)");
    std::mt19937 random(7);
    for (int script = 0; script < 3000; ++script)
    {
        std::string code;
        const int length = static_cast<int>(random() % 24);
        for (int k = 0; k < length; ++k)
        {
            code += pieces[random() % pieces.size()];
        }
        SCOPED_TRACE(code);
        std::ostringstream out;
        std::ostringstream err;
        kal::interp::Session session(out, err);
        const bool clean = session.run(code, "/nonexistent", true);
        std::istringstream lines(err.str());
        std::string line;
        int errors = 0;
        while (std::getline(lines, line))
        {
            ++errors;
            ASSERT_TRUE(std::regex_match(line, errorLine)) << line;
        }
        EXPECT_EQ(clean, errors == 0);
        if (!clean)
        {
            ASSERT_TRUE(session.lastError());
        }
    }
    kal::core::armFault(0);  // a random inject_fault must not reach the next test's calls
}

}  // namespace
