// functions(): what is registered, by which library, on which interface.
#include <gtest/gtest.h>

#include "kalorix_process.hxx"

namespace
{

using trevak::test::kalorix;
using trevak::test::tokens;

TEST(Functions, ListsTheToolboxByLibraryAndInterface)
{
    const trevak::test::Run run = kalorix({"-e", "functions()"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(tokens(run.out), "c_error trevak_c stack\n"
                               "c_error6 trevak_c value\n"
                               "c_multiplybypi trevak_c stack\n"
                               "c_multiplybypi6 trevak_c value\n"
                               "c_sub trevak_c stack\n"
                               "c_sub6 trevak_c value\n"
                               "c_sum trevak_c stack\n"
                               "c_sum6 trevak_c value\n"
                               "cpp_error trevak_cpp object\n"
                               "cpp_find trevak_cpp stack\n"
                               "cpp_foo trevak_cpp object\n"
                               "cpp_multiplybypi trevak_cpp object\n"
                               "cpp_sub trevak_cpp object\n"
                               "cpp_sum trevak_cpp object\n"
                               "foo trevak_c stack\n"
                               "foo6 trevak_c value\n"
                               "fortran_sum trevak_fortran stack");
}

TEST(Functions, ShowsWhatIsLinkedAndIsMisusedLikeAnyBuiltin)
{
    const std::string linkFixture =
        "link(\"" FIXTURE_LIBRARY "\", \"fixture\", [\"fixture_echo\" \"fixture_count\"]);";
    const std::string listLinked = linkFixture + " functions()";
    const trevak::test::Script scripts[] = {
        {"functions()", 0, "No function is registered.", ""},
        {"functions();", 0, "No function is registered.", ""},  // a listing is what it is for
        {listLinked.c_str(), 0,
         "fixture_count fixture object\nfixture_echo fixture object", ""},
        {"functions(1)", 1, "", "error 77: functions: Wrong number of input argument(s): 0 expected."},
        {"x = functions()", 1, "", "error 999: functions gives no value."},
    };
    for (const auto& script : scripts)
    {
        SCOPED_TRACE(script.code);
        const trevak::test::Run run = kalorix({"--no-toolbox", "-e", script.code}, "", trevak::test::untranslatedEnvironment);
        EXPECT_EQ(run.status, script.status);
        EXPECT_EQ(tokens(run.out), script.out);
        EXPECT_EQ(tokens(run.err), script.err);
    }
}

// A null gateway makes no function: the entry's registration is refused,
// nothing is listed, and the name stays undefined.
TEST(Functions, ANullGatewayIsNeverRegistered)
{
    const std::string script = "link(\"" FIXTURE_LIBRARY "\", \"fixture\", [\"fixture_echo\" \"fixture_null\"])\n"
                               "functions()\n"
                               "fixture_null()\n";
    const trevak::test::Run run =
        kalorix({"--no-toolbox", "--keep-going", "-e", script}, "", trevak::test::untranslatedEnvironment);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(tokens(run.out), "fixture_echo fixture object");
    EXPECT_EQ(run.err, "error 999: link: " FIXTURE_LIBRARY " registered no function fixture_null.\n"
                       "error 4: Undefined variable or function: fixture_null.\n");
}

}  // namespace
