// cpp_multiplybypi: every element times pi in the input's own shape, every
// misuse with its exact report, nothing appended to the output list on an
// error.
#include "object_gateway_session.hxx"

namespace
{

using trevak::test::bits;
using trevak::test::Failure;
using trevak::test::ObjectCase;
using trevak::test::Result;

// Checks cpp_multiplybypi through the object gateway session, where SetUp defines the variables
// that the table rows name as inputs. The table covers shown results and errors. Further tests
// look at the returned Double itself, since shown text cannot prove exact bits or a dimension
// count. The last one repeats two errors in French.
class CppMultiplyByPi : public trevak::test::ObjectGatewaySession
{
protected:
    void SetUp() override
    {
        // run gives back an error if there is one, so a false value means that every definition
        // succeeded.
        ASSERT_FALSE(run("a = [1 2; 3 4]; c = ones(2, 2, 2); s = \"text\"; e = []; z = complex(1, 2);"));
        watched = {"a", "c", "s", "e", "z"};
    }
};

// Rows with two mistakes fix the order of the checks: inputs a and s with 2 outputs give 77, not
// 78, and s with 2 outputs gives 78, not the type error 999.
const ObjectCase cases[] = {
    {{"[1 2 0]"}, 1, Result("1x3 double\n3.141592653589793 6.283185307179586 0")},
    {{"a"}, 1, Result("2x2 double\n3.141592653589793 6.283185307179586\n9.42477796076938 12.566370614359172")},
    {{"[-1; 0.5]"}, 1, Result("2x1 double\n-3.141592653589793\n1.5707963267948966")},
    {{"0"}, 1, Result("0")},
    {{"-0"}, 1, Result("-0")},
    {{"e"}, 1, Result("0x0 double")},
    {{"zeros(0, 3)"}, 1, Result("0x3 double")},
    {{"z"}, 1, Result("3.141592653589793")},  // real parts only
    {{"c"}, 1,
     Result("2x2x2 double\n(:, :, 1)\n3.141592653589793 3.141592653589793\n3.141592653589793 3.141592653589793\n"
            "(:, :, 2)\n3.141592653589793 3.141592653589793\n3.141592653589793 3.141592653589793")},
    {{}, 1, Failure(77, "cppmultiplybypi: Wrong number of input argument(s): 1 expected.\n")},
    {{"a", "a"}, 1, Failure(77, "cppmultiplybypi: Wrong number of input argument(s): 1 expected.\n")},
    {{"a", "s"}, 2, Failure(77, "cppmultiplybypi: Wrong number of input argument(s): 1 expected.\n")},
    {{"a"}, 2, Failure(78, "cppmultiplybypi: Wrong number of output argument(s): 1 expected.")},
    {{"s"}, 2, Failure(78, "cppmultiplybypi: Wrong number of output argument(s): 1 expected.")},
    {{"s"}, 1, Failure(999, "cppmultiplybypi: Wrong type for input argument #1: A matrix expected.\n")},
    {{"true"}, 1, Failure(999, "cppmultiplybypi: Wrong type for input argument #1: A matrix expected.\n")},
    {{"[true false]"}, 1, Failure(999, "cppmultiplybypi: Wrong type for input argument #1: A matrix expected.\n")},
};

TEST_F(CppMultiplyByPi, GivesItsResultOrItsExactError)
{
    for (const ObjectCase& c : cases)
    {
        checkCase("cpp_multiplybypi", c);
    }
}

TEST_F(CppMultiplyByPi, GivesTheDoubleProductsBitForBit)
{
    auto result = std::dynamic_pointer_cast<types::Double>(value("cpp_multiplybypi([1 2 -1])"));
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->isComplex());
    // The three patterns are pi, 2 pi and -pi. Doubling only raises the exponent by one (0x400 to
    // 0x401) and negation only sets the sign bit (0x400 to 0xC00), so the remaining digits must be
    // identical.
    EXPECT_EQ(bits(result->get(0)), 0x400921FB54442D18u);
    EXPECT_EQ(bits(result->get(1)), 0x401921FB54442D18u);
    EXPECT_EQ(bits(result->get(2)), 0xC00921FB54442D18u);
}

TEST_F(CppMultiplyByPi, KeepsEveryDimensionOfItsInput)
{
    // zeros(2, 0, 3) has no element to multiply, yet its product must still have three dimensions
    // with the extents 2, 0 and 3.
    for (const char* input : {"ones(2, 2, 2)", "ones(1, 2, 1, 3)", "zeros(2, 0, 3)", "zeros(3, 1)"})
    {
        SCOPED_TRACE(input);
        auto x = std::dynamic_pointer_cast<types::Double>(value(input));
        auto product = std::dynamic_pointer_cast<types::Double>(value(std::string("cpp_multiplybypi(") + input + ")"));
        // A cast that fails gives null, so the test has to stop here before either pointer is
        // used.
        ASSERT_TRUE(x && product);
        ASSERT_EQ(product->getDims(), x->getDims());
        EXPECT_EQ(std::vector<int>(product->getDimsArray(), product->getDimsArray() + product->getDims()),
                  std::vector<int>(x->getDimsArray(), x->getDimsArray() + x->getDims()));
    }
}

TEST_F(CppMultiplyByPi, TranslatesItsMessagesInTheDefaultDomain)
{
    // The French texts keep the line endings of the English ones: the type message ends with a
    // newline, the output count message does not.
    trevak::test::inFrench([&] {
        check("cpp_multiplybypi(s)",
              Failure(999, "cppmultiplybypi : Type erroné de l'argument d'entrée n°1 : une matrice est attendue.\n"));
        check("[p, q] = cpp_multiplybypi(a)",
              Failure(78, "cppmultiplybypi : Nombre d'arguments de sortie incorrect : 1 attendu(s)."));
    });
}

}  // namespace
