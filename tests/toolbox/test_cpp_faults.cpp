// The object gateways when a value they make cannot be made: the host's
// memory error for the call, no result, nothing left behind.
#include "toolbox_session.hxx"

#include "ast/live_values.hxx"
#include "core/core.hxx"

namespace
{

using trevak::test::Error;

class CppFaults : public trevak::test::ToolboxSession
{
protected:
    void SetUp() override { ASSERT_FALSE(run("a = [1 2; 3 4]; f = [true false];")); }
};

TEST_F(CppFaults, ReportEveryValueThatCannotBeMade)
{
    struct Case
    {
        const char* call;
        std::vector<Error> want;  // one per fallible operation, in order
    };
    const Case cases[] = {
        {"cpp_sum(3, 8)", {{26, "cpp_sum: No more memory.\n"}}},
        {"cpp_sub(3, 8)", {{26, "cpp_sub: No more memory.\n"}}},
        {"cpp_multiplybypi(a)", {{26, "cpp_multiplybypi: No more memory.\n"}}},
        // The doubled matrix, then the negated one: the first must not leak when the second fails.
        {"[d, n] = cpp_foo(a, f)", {{26, "cpp_foo: No more memory.\n"}, {26, "cpp_foo: No more memory.\n"}}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(walkFaults(c.call), c.want) << c.call;
    }
}

TEST_F(CppFaults, ReachNoFaultBeforeTheirChecksPass)
{
    // A misuse is found before any value is made, so an armed fault never
    // fires and the gateway's own report stands.
    const struct
    {
        const char* call;
        Error want;
    } cases[] = {
        {"cpp_error(1)", {999, "cerror: Yeah! 1 is a good number of arguments but I prefer fail, sorry.\n"}},
        {"cpp_error()", {999, "cerror: I'm waiting for only one argument.\n"}},
        {"cpp_sum(a, 1)", {999, "cpp_sum: Wrong size for input argument #1: A scalar expected.\n"}},
        {"cpp_foo(a, f)", {78, "cppfoo: Wrong number of output argument(s): 2 expected."}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        const long values = kal::ast::liveValues();
        kal::core::armFault(1);
        std::optional<Error> error = run(std::string(c.call) + ";");
        EXPECT_FALSE(kal::core::faultFired());
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, c.want);
        EXPECT_EQ(kal::ast::liveValues(), values);
    }
}

TEST_F(CppFaults, ReportTheMemoryErrorInFrench)
{
    trevak::test::inFrench([&] {
        kal::core::armFault(1);
        EXPECT_EQ(run("cpp_sum(3, 8);"), (Error{26, "cpp_sum : Plus de mémoire.\n"}));
    });
}

}  // namespace
