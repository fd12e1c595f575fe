/*
 * Runs toolbox calls in a live interpreter session and compares their outcome with what a test
 * table wants. The constructor binds the message catalogue and runs the toolbox's loader; from
 * then on code reaches the session through run(), on which value(), shown(), check() and
 * walkFaults() are built. check() and walkFaults() count live values and heap blocks just before a
 * call and again just after it, so the variables it assigns must already exist by then. shown()
 * empties the shared output stream before it prints, which drops whatever earlier calls wrote.
 */
#include "toolbox_session.hxx"

#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <regex>

#include "ast/live_values.hxx"
#include "core/core.hxx"
#include "kalorix_process.hxx"

namespace trevak::test
{
namespace
{

// The names a call assigns: those of `[a, b] = ...`, else ans.
std::vector<std::string> assigned(const std::string& call)
{
    // Anchored at the start, so `[p, q] = f(a)` captures "p, q", while the brackets in `f([1 2])`
    // do not match and the call counts as assigning ans.
    static const std::regex lhs(R"(^\s*\[([^\]]*)\]\s*=)");
    std::smatch match;
    if (!std::regex_search(call, match, lhs))
    {
        return {"ans"};
    }
    std::vector<std::string> names;
    static const std::regex name(R"([A-Za-z_][A-Za-z0-9_]*)");
    // The iterators below point into this string, so it must be a named copy that outlives the
    // loop.
    std::string list = match[1];
    for (std::sregex_iterator it(list.begin(), list.end(), name), end; it != end; ++it)
    {
        names.push_back(it->str());
    }
    return names;
}

// The codeset call makes gettext return UTF-8 whatever the locale's own character set, which the
// accented texts in the tests rely on.
void bindHostDomain()
{
    bindtextdomain("kalorix", TREVAK_BUILD_DIR "/share/locale");
    bind_textdomain_codeset("kalorix", "UTF-8");
    textdomain("kalorix");
}

}  // namespace

// "error 77: text" becomes Failure(77, "text"); text of another form is taken as a shown value.
// The message is matched with [\s\S] because a dot would stop at the newline that many messages
// end with.
Expect expected(const std::string& text)
{
    static const std::regex error(R"(^error (\d+): ([\s\S]*)$)");
    std::smatch match;
    if (std::regex_match(text, match, error))
    {
        return Failure(std::stoi(match[1]), match[2]);
    }
    return Result(text);
}

// The placeholder is read as a regular expression and name as a replacement format, so both should
// be plain identifiers. With F, "F(aF)" changes only at its first letter.
std::string substitute(const std::string& text, const std::string& placeholder, const std::string& name)
{
    return std::regex_replace(text, std::regex("\\b" + placeholder + "\\b"), name);
}

// Lets a test tell -0 from 0 and compare NaN with NaN, which == on doubles cannot do.
std::uint64_t bits(double value)
{
    std::uint64_t pattern;
    std::memcpy(&pattern, &value, sizeof pattern);
    return pattern;
}

// The session is given out and err, which the class declares before it so that they exist first. A
// failed load is recorded with ADD_FAILURE because a constructor cannot use the ASSERT macros,
// which return.
ToolboxSession::ToolboxSession() : session(out, err)
{
    bindHostDomain();
    if (!session.runFile(TREVAK_TOOLBOX_DIR "/loader.kal"))
    {
        ADD_FAILURE() << "the toolbox did not load: " << err.str();
    }
}

std::optional<Error> ToolboxSession::run(const std::string& code)
{
    if (session.run(code))
    {
        return std::nullopt;
    }
    return session.lastError();
}

// The result goes through one session variable that the next call overwrites. An error fails the
// test but does not stop here: the variable is read all the same.
Value ToolboxSession::value(const std::string& expression)
{
    std::optional<Error> error = run("value_under_test = " + expression + ";");
    EXPECT_FALSE(error) << expression << ": error " << error->number << ": " << error->message;
    return session.variable("value_under_test");
}

std::string ToolboxSession::shown(const std::string& variable)
{
    out.str("");
    std::optional<Error> error = run("disp(" + variable + ")");
    EXPECT_FALSE(error) << variable << ": " << (error ? error->message : "");
    return tokens(out.str());
}

void ToolboxSession::check(const std::string& call, const Expect& want)
{
    SCOPED_TRACE(call);
    const std::vector<std::string> outputs = assigned(call);
    // The 0 is also a marker: after an expected error each output must still show it.
    for (const std::string& name : outputs)
    {
        run(name + " = 0;");  // each output replaces a value, so the count of values stays
    }
    std::vector<std::string> before;
    for (const std::string& name : watched)
    {
        before.push_back(shown(name));
    }
    // Counted last, after the outputs and the watched values have been dealt with, so that only
    // the call itself lies between the two counts.
    const long values = kal::ast::liveValues();
    const std::size_t blocks = session.heap().outstanding();

    std::optional<Error> error = run(call + ";");

    // Compared before shown() runs more code in the session.
    EXPECT_EQ(kal::ast::liveValues(), values) << "values created and not released";
    EXPECT_EQ(session.heap().outstanding(), blocks) << "host heap blocks not given back";
    for (std::size_t k = 0; k < watched.size(); ++k)
    {
        EXPECT_EQ(shown(watched[k]), before[k]) << watched[k] << " changed";
    }
    if (want.error)
    {
        ASSERT_TRUE(error) << "no error";
        EXPECT_EQ(error->number, want.error->number);
        EXPECT_EQ(error->message, want.error->message);
        for (const std::string& name : outputs)
        {
            EXPECT_EQ(shown(name), "0") << name << " assigned after an error";
        }
        return;
    }
    ASSERT_FALSE(error) << "error " << error->number << ": " << error->message;
    // Only the first output is compared; a caller that cares about the others looks at them
    // itself. Without an error, want.shown must be set.
    EXPECT_EQ(shown(outputs.front()), *want.shown);
}

// A call with four fallible operations runs five times: n = 1 to 4 each add an error, and at n = 5
// the fault does not fire and the walk ends. The call must be a plain expression, since ans is the
// output examined.
std::vector<Error> ToolboxSession::walkFaults(const std::string& call)
{
    std::vector<Error> errors;
    for (int n = 1;; ++n)
    {
        SCOPED_TRACE("fault at fallible operation " + std::to_string(n) + " of " + call);
        run("ans = 0;");
        const long values = kal::ast::liveValues();
        const std::size_t blocks = session.heap().outstanding();
        // Armed after the preparations, so that operation 1 belongs to the call and not to `ans =
        // 0`.
        kal::core::armFault(n);
        std::optional<Error> error = run(call + ";");
        if (!kal::core::faultFired())
        {
            EXPECT_FALSE(error) << "fails without a fault: " << error->message;
            // Without this a call that has no fallible operation would pass with an empty list.
            EXPECT_GT(n, 1) << "the call makes no fallible host operation";
            return errors;
        }
        EXPECT_EQ(kal::ast::liveValues(), values);
        EXPECT_EQ(session.heap().outstanding(), blocks);
        EXPECT_EQ(shown("ans"), "0") << "a result despite the fault";
        if (!error)
        {
            ADD_FAILURE() << "the fault was not reported";
            return errors;
        }
        errors.push_back(*error);
    }
}

// gettext ignores LANGUAGE while the locale is plain "C", hence the switch to C.UTF-8. A failed
// ASSERT inside fn leaves only fn, so the restoring lines still run; an exception would skip them.
void inFrench(const std::function<void()>& fn)
{
    setenv("LANGUAGE", "fr", 1);
    std::setlocale(LC_ALL, "C.UTF-8");
    fn();
    unsetenv("LANGUAGE");
    std::setlocale(LC_ALL, "C");
}

}  // namespace trevak::test
