// c_error and c_error6 through the host: every call fails with the fixed
// message for its input count, translated in the toolbox's own domain.
#include "toolbox_session.hxx"

namespace
{

using trevak::test::Failure;

// Gives the calls a matrix and a string to take as input, and has check() confirm that a failing
// call leaves both unchanged.
class ErrorDemonstrations : public trevak::test::ToolboxSession
{
protected:
    void SetUp() override
    {
        // run() returns an error when there is one, so a failed set-up ends the test here, before
        // check() tries to show variables that do not exist.
        ASSERT_FALSE(run("a = [1 2; 3 4]; s = \"text\";"));
        watched = {"a", "s"};
    }
};

struct Case
{
    const char* call;
    const char* message;
};

// The input count alone picks the message: a number, a string and a matrix get the same text, and
// asking for two or three outputs changes nothing. The messages of c_error6 begin with cerror6,
// without the underscore.
const Case cases[] = {
    {"c_error(1)", "c_error: Yeah! 1 is a good number of arguments but I prefer fail, sorry.\n"},
    {"c_error(s)", "c_error: Yeah! 1 is a good number of arguments but I prefer fail, sorry.\n"},
    {"c_error(a)", "c_error: Yeah! 1 is a good number of arguments but I prefer fail, sorry.\n"},
    {"[p, q] = c_error(a)", "c_error: Yeah! 1 is a good number of arguments but I prefer fail, sorry.\n"},
    {"c_error()", "c_error: I'm waiting for only one argument.\n"},
    {"c_error(1, 2)", "c_error: I'm waiting for only one argument.\n"},
    {"[p, q, r] = c_error(1, s, a)", "c_error: I'm waiting for only one argument.\n"},
    {"c_error6(1)", "cerror6: Yeah! 1 is a good number of arguments but I prefer fail, sorry.\n"},
    {"c_error6(s)", "cerror6: Yeah! 1 is a good number of arguments but I prefer fail, sorry.\n"},
    {"[p, q] = c_error6(a)", "cerror6: Yeah! 1 is a good number of arguments but I prefer fail, sorry.\n"},
    {"c_error6()", "cerror6: I'm waiting for only one argument.\n"},
    {"c_error6(1, 2)", "cerror6: I'm waiting for only one argument.\n"},
    {"[p, q, r] = c_error6(1, s, a)", "cerror6: I'm waiting for only one argument.\n"},
};

TEST_F(ErrorDemonstrations, FailWithTheMessageForTheirInputCount)
{
    for (const Case& c : cases)
    {
        // For `[p, q] = c_error(a)` this also requires that p and q still hold the 0 that check()
        // gave them. A mismatch does not end the loop, so the remaining cases still run.
        check(c.call, Failure(999, c.message));
    }
}

TEST_F(ErrorDemonstrations, TranslateInTheToolboxDomain)
{
    // The error number stays 999 in French; only the text changes, including the space before the
    // colon, so an untranslated message would fail here.
    trevak::test::inFrench([&] {
        check("c_error(1)",
              Failure(999, "c_error : Youpi ! 1 est un bon nombre d'arguments mais je préfère échouer, désolé.\n"));
        check("c_error()", Failure(999, "c_error : J'attends un seul argument.\n"));
        check("c_error6(a)",
              Failure(999, "cerror6 : Youpi ! 1 est un bon nombre d'arguments mais je préfère échouer, désolé.\n"));
        check("c_error6(1, 2)", Failure(999, "cerror6 : J'attends un seul argument.\n"));
    });
}

}  // namespace
