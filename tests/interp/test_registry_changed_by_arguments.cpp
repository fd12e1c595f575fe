// Calls whose arguments change the registry: the function a call runs is the
// one its name holds once the arguments are worked out, and it lives for the
// whole call even when a nested call of the same name let go of the one found
// before. The gateways are the test's own, registered straight in the host.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "context.hxx"
#include "interp/session.hxx"

namespace
{

using kal::interp::Session;
using types::Callable;
using In = std::vector<types::InternalType*>;
using Out = std::vector<types::InternalType*>;

symbol::Context& registry() { return *symbol::Context::getInstance(); }

template <int N>
Callable::ReturnValue give(In&, int, Out& out)
{
    auto* value = new types::Double(1, 1);
    value->get()[0] = N;
    out.push_back(value);
    return Callable::OK;
}

void add(const wchar_t* name, types::Function::GW_FUNC gateway)
{
    registry().addFunction(types::Function::createFunction(name, gateway, L"tests"));
}

Callable::ReturnValue renew(In& in, int nout, Out& out)
{
    add(L"version", give<2>);
    return give<0>(in, nout, out);
}

Callable::ReturnValue forget(In& in, int nout, Out& out)
{
    registry().removeFunction(L"version");
    return give<0>(in, nout, out);
}

Callable::ReturnValue defineLater(In& in, int nout, Out& out)
{
    add(L"later", give<3>);
    return give<0>(in, nout, out);
}

// Each case starts from the first version, in a session of its own.
void registerAll()
{
    add(L"version", give<1>);
    add(L"renew", renew);
    add(L"forget", forget);
    add(L"define_later", defineLater);
}

void removeAll()
{
    for (const wchar_t* name : {L"version", L"renew", L"forget", L"define_later", L"later"})
    {
        registry().removeFunction(name);
    }
}

TEST(RegistryChangedByArguments, TheCallRunsWhatTheNameHoldsOnceItsArgumentsAreWorkedOut)
{
    struct Case
    {
        const char* code;
        std::optional<double> y;      // when it runs clean
        const char* error = nullptr;  // else error 4 with this message
    };
    const Case cases[] = {
        {"y = version();", 1},
        {"y = version(renew());", 2},
        // The inner call lets go of the first version: the outer must not run it.
        {"y = version(version(renew()));", 2},
        {"y = version(renew(), version());", 2},
        {"y = version(forget());", std::nullopt, "Undefined variable or function: version.\n"},
        {"y = version(forget(), renew());", 2},
        // Undefined before the arguments: they are not worked out.
        {"y = later(define_later());", std::nullopt, "Undefined variable or function: later.\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        registerAll();
        std::ostringstream out;
        std::ostringstream err;
        Session session(out, err);
        const bool clean = session.run(c.code);
        EXPECT_EQ(clean, c.y.has_value()) << err.str();
        if (c.y)
        {
            const kal::api::Value y = session.variable("y");
            EXPECT_NE(y, nullptr);
            EXPECT_EQ(y == nullptr ? 0 : static_cast<const types::Double&>(*y).get()[0], *c.y);
        }
        else
        {
            EXPECT_EQ(session.lastError(), (kal::output::Error{4, c.error}));
        }
        EXPECT_EQ(registry().getFunction(L"later"), nullptr) << "an argument of an undefined name was worked out";
        removeAll();
    }
}

}  // namespace
