/*
 * Checks one case twice: first as interpreter code through check(), then by calling the registered
 * gateway directly with argument and output lists built here. The direct call shows what the
 * interpreter hides, namely whether the gateway appends to the output list and how many values it
 * creates. Both passes use the same expected error, but the shown results are compared in the
 * first pass alone.
 */
#include "object_gateway_session.hxx"

#include <memory>

#include "ast/live_values.hxx"
#include "context.hxx"
#include "output_stream/error_slot.hxx"

namespace trevak::test
{
namespace
{

std::string joined(const std::vector<std::string>& items, const std::string& separator)
{
    std::string text;
    for (const std::string& item : items)
    {
        text += (text.empty() ? "" : separator) + item;
    }
    return text;
}

// `f(a, b)`, or `[r1, r2] = f(a, b)` for more than one result.
std::string callText(const std::string& function, const ObjectCase& c)
{
    const std::string call = function + "(" + joined(c.args, ", ") + ")";
    if (c.nout == 1)
    {
        return call;
    }
    std::vector<std::string> names;
    for (int k = 1; k <= c.nout; ++k)
    {
        names.push_back("r" + std::to_string(k));
    }
    return "[" + joined(names, ", ") + "] = " + call;
}

}  // namespace

void ObjectGatewaySession::checkCase(const std::string& function, const ObjectCase& c)
{
    const std::string call = callText(function, c);
    SCOPED_TRACE(call);
    check(call, c.want);
    // Read right after check(), while r2 still holds what the call assigned; it exists only when
    // nout is at least 2.
    if (c.second)
    {
        EXPECT_EQ(shown("r2"), *c.second);
    }

    const std::shared_ptr<const types::Function> registered =
        symbol::Context::getInstance()->getFunction(std::wstring(function.begin(), function.end()));
    ASSERT_NE(registered, nullptr);
    ASSERT_EQ(registered->getInterface(), types::Function::Interface::Object);
    std::vector<Value> args;
    std::vector<types::InternalType*> in;
    for (const std::string& arg : c.args)
    {
        args.push_back(value(arg));
        // The gateway gets bare pointers; args owns the values and has to outlive the call.
        in.push_back(args.back().get());
    }
    Value earlier = value("0");  // stands for what the list may already hold
    std::vector<types::InternalType*> list{earlier.get()};
    // Drops an error left by earlier work, so that the one taken after the call is the gateway's.
    kal::output::takeError();
    // Counted once the arguments and the earlier value exist. A success with nout = 2 must
    // therefore end at values + 2, and an error at values.
    const long values = kal::ast::liveValues();

    const types::Callable::ReturnValue status = registered->objectGateway()(in, c.nout, list);

    const std::optional<Error> reported = kal::output::takeError();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front(), earlier.get()) << "the output list was changed, not appended to";
    std::vector<Value> appended;
    // Starts past the earlier value, which already has its owner; a second one would release it
    // twice.
    for (auto pointer = list.begin() + 1; pointer != list.end(); ++pointer)
    {
        appended.emplace_back(*pointer);  // the host's part: each appended value gets one owner
    }
    if (c.want.error)
    {
        EXPECT_EQ(status, types::Callable::Error);
        EXPECT_EQ(reported, c.want.error);
        EXPECT_TRUE(appended.empty()) << "values appended after an error";
        EXPECT_EQ(kal::ast::liveValues(), values) << "values created after an error";
        return;
    }
    EXPECT_EQ(status, types::Callable::OK);
    EXPECT_FALSE(reported) << reported->message;
    EXPECT_EQ(appended.size(), static_cast<std::size_t>(c.nout));
    EXPECT_EQ(kal::ast::liveValues(), values + c.nout);
}

}  // namespace trevak::test
