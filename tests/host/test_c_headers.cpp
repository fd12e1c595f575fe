// Gateways written in C, against the same headers, work like any other.
#include <gtest/gtest.h>

#include "c_headers.h"
#include "host_values.hxx"

namespace
{

using namespace trevak::test;

TEST(CHeaders, ServeGatewaysWrittenInC)
{
    // Both lookups below dereference what they find, so the probes must be registered first.
    register_c_probes();
    auto* registry = symbol::Context::getInstance();
    Value argument = doubles(1, 2, {1.5, -2});
    CallResult copied = kal::api::invoke(*registry->getFunction(L"c_probe"), "c_probe", {argument}, 1);
    ASSERT_FALSE(copied.error);
    auto* copy = static_cast<types::Double*>(copied.outputs.at(0).get());
    // The probe creates its result at the position after its last input, 1 + 1 = 2, so the output
    // is a new value with equal elements, not the argument handed back.
    EXPECT_NE(copied.outputs[0], argument);
    EXPECT_EQ(copy->getCols(), 2);
    EXPECT_EQ(copy->get(1), -2);

    CallResult six = kal::api::invoke(*registry->getFunction(L"c_probe6"), "c_probe6", {}, 1);
    ASSERT_FALSE(six.error);
    EXPECT_EQ(static_cast<types::Double*>(six.outputs.at(0).get())->get(0), 6);
}

}  // namespace
