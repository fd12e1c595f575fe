// The names link hands to a registration entry: UTF-8 decoded into the wide
// names the registry keys, even where the process locale is ASCII-only; a
// name that is not UTF-8 refused, and none of its batch registered.
#include <gtest/gtest.h>

#include <clocale>
#include <sstream>

#include "context.hxx"
#include "interp/session.hxx"
#include "kalorix_process.hxx"

namespace
{

const std::string library = ANY_NAME_LIBRARY;

std::string linking(const std::string& names) { return "link(\"" + library + "\", \"any_name_entry\", [" + names + "]);"; }

class WideNames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::setlocale(LC_ALL, "C");  // as LANG=C leaves a program
        symbol::Context::getInstance()->clear();
    }
    void TearDown() override { symbol::Context::getInstance()->clear(); }

    std::ostringstream out;
    std::ostringstream err;
    kal::interp::Session session{out, err};
};

TEST_F(WideNames, DecodeUtf8WhateverTheProcessLocale)
{
    const struct
    {
        const char* written;  // as a script writes it
        std::wstring wide;
    } cases[] = {
        {"\"plain_name\"", L"plain_name"},
        {"\"façade\"", L"fa\u00e7ade"},
        {"\"naïve_π\"", L"na\u00efve_\u03c0"},
        {"\"名前\"", L"\u540d\u524d"},
        {"\"\\xf0\\x9d\\x91\\xa5\"", L"\U0001d465"},  // four bytes, beyond the 16-bit plane
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.written);
        ASSERT_TRUE(session.run(linking(c.written))) << err.str();
        const std::shared_ptr<types::Function> function = symbol::Context::getInstance()->getFunction(c.wide);
        ASSERT_NE(function, nullptr);
        EXPECT_EQ(function->getName(), c.wide);
    }
    EXPECT_EQ(symbol::Context::getInstance()->functions().size(), std::size(cases));
}

TEST_F(WideNames, RefuseBytesThatAreNotUtf8)
{
    const struct
    {
        const char* names;
        int element;
    } cases[] = {
        {"\"\\xff\"", 1},
        {"\"ok\" \"caf\\xc3\"", 2},          // cut short
        {"\"\\xc0\\xaf\" \"ok\"", 1},          // an overlong '/'
        {"\"ok\" \"\\xed\\xa0\\x80\"", 2},     // a surrogate
        {"\"\\xf4\\x90\\x80\\x80\"", 1},       // past U+10FFFF
        {"\"fa\\xe7ade\"", 1},                 // Latin-1, not UTF-8
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.names);
        EXPECT_FALSE(session.run(linking(c.names)));
        ASSERT_TRUE(session.lastError());
        EXPECT_EQ(*session.lastError(),
                  (kal::output::Error{999, "link: Wrong value for input argument #3: Element " +
                                               std::to_string(c.element) + " is not valid UTF-8.\n"}));
        EXPECT_TRUE(symbol::Context::getInstance()->functions().empty()) << "a name of a refused batch registered";
    }
}

TEST(WideNamesInKalorix, DecodeUnderLangC)
{
    const std::map<std::string, std::string> langC = {{"LANG", "C"}, {"LC_ALL", ""}, {"LANGUAGE", ""}};
    const trevak::test::Run valid =
        trevak::test::kalorix({"--no-toolbox", "-e", linking("\"façade\" \"x\"") + " x()"}, "", langC);
    EXPECT_EQ(valid.status, 0) << valid.err;
    EXPECT_EQ(trevak::test::tokens(valid.out), "ans = 1");
    const trevak::test::Run invalid = trevak::test::kalorix({"--no-toolbox", "-e", linking("\"fa\\xe7ade\"")}, "", langC);
    EXPECT_EQ(invalid.status, 1);
    EXPECT_EQ(invalid.err, "error 999: link: Wrong value for input argument #3: Element 1 is not valid UTF-8.\n");
}

}  // namespace
