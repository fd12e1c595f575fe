// cpp_error: fails on every call, with a message of the toolbox's own domain
// chosen by the input count alone.
#include "object_gateway_session.hxx"

namespace
{

using trevak::test::Failure;
using trevak::test::ObjectCase;

class CppError : public trevak::test::ObjectGatewaySession
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(run("a = [1 2; 3 4]; s = \"text\";"));
        watched = {"a", "s"};
    }
};

// Both messages begin with cerror and not with cpp_error, the name used in the call.
const char one[] = "cerror: Yeah! 1 is a good number of arguments but I prefer fail, sorry.\n";
const char other[] = "cerror: I'm waiting for only one argument.\n";

// Each row gives the inputs, the number of outputs requested and the outcome. One input gives the
// first message whether it is a number, a string, a matrix or empty, and asking for three outputs
// does not turn it into an output count error.
const ObjectCase cases[] = {
    {{"1"}, 1, Failure(999, one)},
    {{"s"}, 1, Failure(999, one)},
    {{"a"}, 1, Failure(999, one)},
    {{"[]"}, 1, Failure(999, one)},
    {{"a"}, 3, Failure(999, one)},
    {{}, 1, Failure(999, other)},
    {{}, 2, Failure(999, other)},
    {{"1", "2"}, 1, Failure(999, other)},
    {{"s", "a", "s"}, 2, Failure(999, other)},
};

TEST_F(CppError, FailsWithTheMessageForItsInputCount)
{
    for (const ObjectCase& c : cases)
    {
        checkCase("cpp_error", c);
    }
}

TEST_F(CppError, TranslatesInTheToolboxDomain)
{
    // Both messages are checked, because each is a separate text to translate. The number stays
    // 999 in either language.
    trevak::test::inFrench([&] {
        check("cpp_error(1)",
              Failure(999, "cerror : Youpi ! 1 est un bon nombre d'arguments mais je préfère échouer, désolé.\n"));
        check("cpp_error()", Failure(999, "cerror : J'attends un seul argument.\n"));
    });
}

}  // namespace
