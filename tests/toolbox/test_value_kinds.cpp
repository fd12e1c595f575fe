// Each of the seventeen functions, in each argument position, given each kind
// of value the host holds, with a right value in the other position: the
// exact result or error, nothing left behind on the host heap or among the
// values, no argument changed. Values of more than two dimensions, empty or
// not, are where the three interfaces differ.
#include <array>
#include <string>

#include "toolbox_session.hxx"

namespace
{

using trevak::test::expected;
using trevak::test::substitute;

constexpr std::size_t kKinds = 14;

// K in a call stands for each of these in turn.
const std::array<const char*, kKinds> kinds = {
    "2",                                // a real scalar
    "[]",                               // 0x0
    "zeros(0, 3)",                      // 0x3
    "zeros(1, 1, 0)",                   // three dimensions, empty, its first two not 0
    "zeros(2, 3, 0)",                   // likewise
    "ones(2, 2, 2)",                    // three dimensions, eight elements
    "complex(1, 2)",                    // a complex scalar
    "true",                             // a boolean scalar
    "[true false; false true]",         // a boolean matrix
    "true(2, 2, 2)",                    // booleans of three dimensions
    "false(1, 1, 0)",                   // likewise, empty
    "\"ab\"",                           // a string
    "[\"a\" \"b\"]",                    // a string matrix
    "reshape([\"a\" \"b\"], 1, 1, 2)",  // strings of three dimensions
};

struct Slot
{
    std::string call;
    std::array<std::string, kKinds> outcomes;  // one per kind: a value shown, or "error N: message"
};

std::string wrongType(const std::string& name, int position, const std::string& what)
{
    return "error 999: " + name + ": Wrong type for input argument #" + std::to_string(position) + ": " + what +
           ".\n";
}

std::string wrongSize(const std::string& name, int position, const std::string& what)
{
    return "error 999: " + name + ": Wrong size for input argument #" + std::to_string(position) + ": " + what +
           ".\n";
}

// The stack interface's refusal of a value of more than two dimensions.
std::string notTwoDimensional(const std::string& name, int position)
{
    return "error 24: " + name + ": Argument #" + std::to_string(position) +
           " has 3 dimensions: two dimensions expected.";
}

std::string sameSize(const std::string& name)
{
    return "error 999: " + name + ": Wrong size for input arguments: Same size expected.\n";
}

std::string oneArgument(const std::string& name)
{
    return "error 999: " + name + ": Yeah! 1 is a good number of arguments but I prefer fail, sorry.\n";
}

const std::string pi = "3.141592653589793";
const std::string twoPi = "6.283185307179586";
const std::string piCube = "2x2x2 double\n(:, :, 1)\n" + pi + " " + pi + "\n" + pi + " " + pi + "\n(:, :, 2)\n" + pi +
                           " " + pi + "\n" + pi + " " + pi;

// A scalar sum or difference on the stack interface, read as a matrix (c_sub,
// fortran_sum): an empty value of three dimensions is refused by the read.
Slot stackMatrixScalar(const std::string& call, const std::string& name, int k, const std::string& withTwo,
                       const std::string& withComplex)
{
    const std::string t = wrongType(name, k, "A scalar expected"), s = wrongSize(name, k, "A scalar expected"),
                      d = notTwoDimensional(name, k);
    return {call, {withTwo, s, s, d, d, d, withComplex, t, t, t, t, t, t, t}};
}

// A scalar sum or difference that asks for the element count only (c_sum,
// cpp_sum, cpp_sub): every double but a 1x1 one is of the wrong size.
Slot countedScalar(const std::string& call, const std::string& name, int k, const std::string& withTwo,
                   const std::string& withComplex)
{
    const std::string t = wrongType(name, k, "A scalar expected"), s = wrongSize(name, k, "A scalar expected");
    return {call, {withTwo, s, s, s, s, s, withComplex, t, t, t, t, t, t, t}};
}

// The value interface's scalars: what is not a scalar double is of the wrong
// type.
Slot valueScalar(const std::string& call, const std::string& name, int k, const std::string& withTwo,
                 const std::string& withComplex)
{
    const std::string t = wrongType(name, k, "A scalar expected");
    return {call, {withTwo, t, t, t, t, t, withComplex, t, t, t, t, t, t, t}};
}

Slot failsWithOneArgument(const std::string& call, const std::string& name)
{
    Slot slot{call, {}};
    slot.outcomes.fill(oneArgument(name));
    return slot;
}

std::vector<Slot> slots()
{
    const std::string matrix = wrongType("c_multiplybypi", 1, "A matrix expected");
    const std::string matrix6 = wrongType("multiplybypi6", 1, "A double matrix expected");
    const std::string cppMatrix = wrongType("cppmultiplybypi", 1, "A matrix expected");
    const std::string real = wrongType("foo", 1, "A real matrix expected");
    const std::string boolean = wrongType("foo", 2, "A boolean matrix expected");
    const std::string real6 = wrongType("foo6", 1, "A real matrix expected");
    const std::string boolean6 = wrongType("foo6", 2, "A boolean matrix expected");
    const std::string cppReal = wrongType("cppfoo", 1, "A real matrix expected");
    const std::string cppBoolean = wrongType("cppfoo", 2, "A boolean matrix expected");
    const std::string text1 = wrongType("cpp_find", 1, "string expected");
    const std::string text2 = wrongType("cpp_find", 2, "string expected");
    const std::string mpi = notTwoDimensional("c_multiplybypi", 1);
    return {
        countedScalar("c_sum(K, 3)", "c_sum", 1, "5", "4"),
        countedScalar("c_sum(3, K)", "c_sum", 2, "5", "4"),
        stackMatrixScalar("c_sub(K, 3)", "c_sub", 1, "-1", "-2"),
        stackMatrixScalar("c_sub(3, K)", "c_sub", 2, "1", "2"),
        {"c_multiplybypi(K)",
         {twoPi, "0x0 double", "0x3 double", mpi, mpi, mpi, pi, matrix, matrix, matrix, matrix, matrix, matrix,
          matrix}},
        {"[d, n] = foo(K, true)",
         {"4", sameSize("foo"), sameSize("foo"), notTwoDimensional("foo", 1), notTwoDimensional("foo", 1),
          notTwoDimensional("foo", 1), real, real, real, real, real, real, real, real}},
        {"[d, n] = foo(2, K)",
         {boolean, boolean, boolean, boolean, boolean, boolean, boolean, "4", sameSize("foo"),
          notTwoDimensional("foo", 2), notTwoDimensional("foo", 2), boolean, boolean, boolean}},
        failsWithOneArgument("c_error(K)", "c_error"),
        valueScalar("c_sum6(K, 3)", "csum6", 1, "5", "4"),
        valueScalar("c_sum6(3, K)", "csum6", 2, "5", "4"),
        valueScalar("c_sub6(K, 3)", "csub6", 1, "-1", "-2"),
        valueScalar("c_sub6(3, K)", "csub6", 2, "1", "2"),
        {"c_multiplybypi6(K)",
         {twoPi, "0x0 double", "0x3 double", matrix6, matrix6, matrix6, pi, matrix6, matrix6, matrix6, matrix6, matrix6,
          matrix6, matrix6}},
        {"[d, n] = foo6(K, true)",
         {"4", sameSize("foo6"), sameSize("foo6"), real6, real6, real6, real6, real6, real6, real6, real6, real6, real6,
          real6}},
        {"[d, n] = foo6(2, K)",
         {boolean6, boolean6, boolean6, boolean6, boolean6, boolean6, boolean6, "4", sameSize("foo6"), boolean6,
          boolean6, boolean6, boolean6, boolean6}},
        failsWithOneArgument("c_error6(K)", "cerror6"),
        {"cpp_find(K, \"b\")",
         {text1, text1, text1, text1, text1, text1, text1, text1, text1, text1, text1, "1",
          wrongSize("cpp_find", 1, "string expected"), notTwoDimensional("cpp_find", 1)}},
        {"cpp_find(\"ab\", K)",
         {text2, text2, text2, text2, text2, text2, text2, text2, text2, text2, text2, "0",
          wrongSize("cpp_find", 2, "string expected"), notTwoDimensional("cpp_find", 2)}},
        countedScalar("cpp_sum(K, 3)", "cpp_sum", 1, "5", "4"),
        countedScalar("cpp_sum(3, K)", "cpp_sum", 2, "5", "4"),
        countedScalar("cpp_sub(K, 3)", "cpp_sub", 1, "-1", "-2"),
        countedScalar("cpp_sub(3, K)", "cpp_sub", 2, "1", "2"),
        {"cpp_multiplybypi(K)",
         {twoPi, "0x0 double", "0x3 double", "1x1x0 double", "2x3x0 double", piCube, pi, cppMatrix, cppMatrix,
          cppMatrix, cppMatrix, cppMatrix, cppMatrix, cppMatrix}},
        {"[d, n] = cpp_foo(K, true)",
         {"4", "0x0 double", "0x3 double", "1x1x0 double", "2x3x0 double",
          "2x2x2 double\n(:, :, 1)\n2 2\n2 2\n(:, :, 2)\n2 2\n2 2", "2", cppReal, cppReal, cppReal, cppReal, cppReal,
          cppReal, cppReal}},
        {"[d, n] = cpp_foo(2, K)",
         {cppBoolean, cppBoolean, cppBoolean, cppBoolean, cppBoolean, cppBoolean, cppBoolean, "4", "4", "4", "4",
          cppBoolean, cppBoolean, cppBoolean}},
        failsWithOneArgument("cpp_error(K)", "cerror"),
        stackMatrixScalar("fortran_sum(K, 3)", "fortran_sum", 1, "5", "4"),
        stackMatrixScalar("fortran_sum(3, K)", "fortran_sum", 2, "5", "4"),
    };
}

class ValueKinds : public trevak::test::ToolboxSession
{
};

TEST_F(ValueKinds, EveryFunctionInEveryPositionGivesItsExactOutcome)
{
    for (const Slot& slot : slots())
    {
        for (std::size_t k = 0; k < kKinds; ++k)
        {
            ASSERT_FALSE(run(std::string("K = ") + kinds[k] + ";"));
            watched = {"K"};
            check(substitute(slot.call, "K", kinds[k]), expected(slot.outcomes[k]));
            check(slot.call, expected(slot.outcomes[k]));  // the same value held in a variable
        }
    }
}

}  // namespace
