// What the multiplications by pi share: each element of the result is, bit
// for bit, what multiplybypi gives for the same element of the input.
#ifndef TREVAK_TESTS_PI_PRODUCTS_HXX
#define TREVAK_TESTS_PI_PRODUCTS_HXX

#include "carith.h"
#include "toolbox_session.hxx"

namespace trevak::test
{

inline void expectProductsByPi(const Value& input, const Value& result)
{
    auto from = std::dynamic_pointer_cast<types::Double>(input);
    auto to = std::dynamic_pointer_cast<types::Double>(result);
    ASSERT_TRUE(from && to);
    EXPECT_EQ(to->getRows(), from->getRows());
    EXPECT_EQ(to->getCols(), from->getCols());
    EXPECT_FALSE(to->isComplex());
    for (int k = 0; k < from->getSize(); ++k)
    {
        EXPECT_EQ(bits(to->get(k)), bits(multiplybypi(from->get(k)))) << "element " << k;
    }
}

}  // namespace trevak::test

#endif
