// Tests that go through the real host: a kalorix session with the built
// toolbox loaded, and what a test needs to look at values and errors.
#ifndef TREVAK_TESTS_TOOLBOX_SESSION_HXX
#define TREVAK_TESTS_TOOLBOX_SESSION_HXX

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "interp/session.hxx"

namespace trevak::test
{

using kal::api::Value;
using kal::output::Error;

// What a call may give: a value shown as the interpreter shows it, or an
// error with its number and its message as reported.
struct Expect
{
    std::optional<std::string> shown;  // e.g. "11", "2x2 double\n  2 4\n  6 8"
    std::optional<Error> error;
};
inline Expect Result(std::string shown) { return {std::move(shown), std::nullopt}; }
inline Expect Failure(int number, std::string message) { return {std::nullopt, Error{number, std::move(message)}}; }

// As a table of cases writes it: "error N: message", or a value shown.
Expect expected(const std::string& text);

// text with each whole word placeholder (such as F) replaced by name.
std::string substitute(const std::string& text, const std::string& placeholder, const std::string& name);

std::uint64_t bits(double value);

class ToolboxSession : public ::testing::Test
{
protected:
    ToolboxSession();

    // Runs code; the error it reported, if any.
    std::optional<Error> run(const std::string& code);
    // Runs `name = expression;`, failing the test on an error.
    Value value(const std::string& expression);
    // The value as kalorix shows it (tokens joined by one blank per line,
    // lines joined by "\n").
    std::string shown(const std::string& variable);

    // Checks that `call` (an expression, or `[a, b] = expression`) gives what
    // `want` says for its first output, leaves nothing behind on the host
    // heap or among the values, and changes none of the watched variables.
    void check(const std::string& call, const Expect& want);

    // Variables that no call may change; set them with run() first.
    std::vector<std::string> watched;

    // Runs call with the 1st, 2nd, ... fallible host operation failing, until
    // a run in which the fault no longer fires; each faulty run must fail with
    // an error and leave nothing behind. Returns the errors, in order.
    std::vector<Error> walkFaults(const std::string& call);

    std::ostringstream out;
    std::ostringstream err;
    kal::interp::Session session;
};

// Runs fn with the messages of both domains in French, then restores the
// untranslated default.
void inFrench(const std::function<void()>& fn);

}  // namespace trevak::test

#endif
