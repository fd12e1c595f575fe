// kalorix --trace and trace(true): the host operations of one gateway call
// per interface, in the order the gateway makes them, and those of the
// registration entries.
#include <gtest/gtest.h>

#include "broken_toolbox.hxx"
#include "kalorix_process.hxx"

namespace
{

using trevak::test::kalorix;
using trevak::test::leakingEnvironment;
using trevak::test::untranslatedEnvironment;

// The block of the first call of name in a trace, from "call name" to "end name".
std::string block(const std::string& trace, const std::string& name)
{
    const std::size_t from = trace.find("call " + name + ":");
    if (from == std::string::npos)
    {
        return "";
    }
    const std::size_t end = trace.find("\nend " + name + ":", from);
    return end == std::string::npos ? trace.substr(from) : trace.substr(from, trace.find('\n', end + 1) + 1 - from);
}

struct Case
{
    const char* code;
    const char* name;
    const char* block;
};

TEST(Trace, ShowsEachInterfacesHostCallsInTheGatewaysOrder)
{
    const Case cases[] = {
        {"c_sum(3, 8)", "c_sum",
         "call c_sum: stack interface, 2 inputs, 1 output\n"
         "  checkInputArgument(2, 2) -> 1\n"
         "  checkOutputArgument(1, 1) -> 1\n"
         "  getVarAddressFromPosition(1) -> record 0, input 1\n"
         "  getVarAddressFromPosition(2) -> record 0, input 2\n"
         "  isDoubleType(input 1) -> 1\n"
         "  isDoubleType(input 2) -> 1\n"
         "  getScalarDouble(input 1) -> 0, 3\n"
         "  getScalarDouble(input 2) -> 0, 8\n"
         "  getNbInputArgument() -> 2\n"
         "  createScalarDouble(3, 11) -> 0\n"
         "  getNbInputArgument() -> 2\n"
         "  assignOutputVariable(1) -> slot of output 1\n"
         "  returnArguments() -> 0\n"
         "end c_sum: 1 result\n"},
        {"c_sum6(2, 3)", "c_sum6",
         "call c_sum6: value interface, 2 inputs, 1 output\n"
         "  kalorix_internal_isDouble_safe(input 1) -> 1\n"
         "  kalorix_internal_isScalar_safe(input 1) -> 1\n"
         "  kalorix_internal_isDouble_safe(input 2) -> 1\n"
         "  kalorix_internal_isScalar_safe(input 2) -> 1\n"
         "  kalorix_internal_getDouble_safe(input 1) -> 0, 2\n"
         "  kalorix_internal_getDouble_safe(input 2) -> 0, 3\n"
         "  kalorix_internal_createDouble_safe(5) -> value 1\n"
         "end c_sum6: 1 result\n"},
        {"cpp_sum(2, 3)", "cpp_sum",
         "call cpp_sum: object interface (value constructions traced; queries and element access are not), "
         "2 inputs, 1 output\n"
         "  types::Double(1, 1, false, false) -> value 1\n"
         "end cpp_sum: 1 result\n"},
        // A failed check: the report is the last operation, and the call gives nothing.
        {"c_sum(\"a\", 1)", "c_sum",
         "call c_sum: stack interface, 2 inputs, 1 output\n"
         "  checkInputArgument(2, 2) -> 1\n"
         "  checkOutputArgument(1, 1) -> 1\n"
         "  getVarAddressFromPosition(1) -> record 0, input 1\n"
         "  getVarAddressFromPosition(2) -> record 0, input 2\n"
         "  isDoubleType(input 1) -> 0\n"
         "  Kalerror(999, \"c_sum: Wrong type for input argument #1: A scalar expected.\\n\") -> 0\n"
         "end c_sum: error 999: c_sum: Wrong type for input argument #1: A scalar expected.\n"},
        // The host's own count check reports for the gateway: no Kalerror line of the gateway's.
        {"c_sum(1)", "c_sum",
         "call c_sum: stack interface, 1 input, 1 output\n"
         "  checkInputArgument(2, 2) -> 0\n"
         "end c_sum: error 77: c_sum: Wrong number of input argument(s): 2 expected.\n"},
        {"cpp_sum(1)", "cpp_sum",
         "call cpp_sum: object interface (value constructions traced; queries and element access are not), "
         "1 input, 1 output\n"
         "  Kalerror(77, \"cpp_sum: Wrong number of input argument(s): 2 expected.\\n\") -> 0\n"
         "end cpp_sum: error 77: cpp_sum: Wrong number of input argument(s): 2 expected.\n"},
        // Host-heap blocks and the buffers handed to a read are named by what they are.
        {"cpp_find(\"ab\", \"b\")", "cpp_find",
         "call cpp_find: stack interface, 2 inputs, 1 output\n"
         "  checkInputArgument(2, 2) -> 1\n"
         "  checkOutputArgument(1, 1) -> 1\n"
         "  getVarAddressFromPosition(1) -> record 0, input 1\n"
         "  getVarAddressFromPosition(2) -> record 0, input 2\n"
         "  getVarType(input 1) -> record 0, type 10\n"
         "  getVarType(input 2) -> record 0, type 10\n"
         "  getMatrixOfString(input 1, null, null) -> record 0, 1x1\n"
         "  getMatrixOfString(input 1, lengths, null) -> record 0, 1x1, lengths [2]\n"
         "  MyHeapAlloc(3, kal_cpp_find:46) -> block 1\n"
         "  getMatrixOfString(input 1, [2], [block 1]) -> record 0, 1x1, copied \"ab\"\n"
         "  getMatrixOfString(input 2, null, null) -> record 0, 1x1\n"
         "  getMatrixOfString(input 2, lengths, null) -> record 0, 1x1, lengths [1]\n"
         "  MyHeapAlloc(2, kal_cpp_find:46) -> block 2\n"
         "  getMatrixOfString(input 2, [1], [block 2]) -> record 0, 1x1, copied \"b\"\n"
         "  MyHeapFree(block 1, kal_cpp_find:84)\n"
         "  MyHeapFree(block 2, kal_cpp_find:84)\n"
         "  getNbInputArgument() -> 2\n"
         "  createMatrixOfDouble(3, 1, 1, [1]) -> record 0\n"
         "  getNbInputArgument() -> 2\n"
         "  assignOutputVariable(1) -> slot of output 1\n"
         "end cpp_find: 1 result\n"},
        // A block is given back only where it was obtained: none before the first, one before the second.
        {"cpp_find([\"a\" \"b\"], \"a\")", "cpp_find",
         "call cpp_find: stack interface, 2 inputs, 1 output\n"
         "  checkInputArgument(2, 2) -> 1\n"
         "  checkOutputArgument(1, 1) -> 1\n"
         "  getVarAddressFromPosition(1) -> record 0, input 1\n"
         "  getVarAddressFromPosition(2) -> record 0, input 2\n"
         "  getVarType(input 1) -> record 0, type 10\n"
         "  getVarType(input 2) -> record 0, type 10\n"
         "  getMatrixOfString(input 1, null, null) -> record 0, 1x2\n"
         "  Kalerror(999, \"cpp_find: Wrong size for input argument #1: string expected.\\n\") -> 0\n"
         "end cpp_find: error 999: cpp_find: Wrong size for input argument #1: string expected.\n"},
        {"cpp_find(\"ab\", [\"a\" \"b\"])", "cpp_find",
         "call cpp_find: stack interface, 2 inputs, 1 output\n"
         "  checkInputArgument(2, 2) -> 1\n"
         "  checkOutputArgument(1, 1) -> 1\n"
         "  getVarAddressFromPosition(1) -> record 0, input 1\n"
         "  getVarAddressFromPosition(2) -> record 0, input 2\n"
         "  getVarType(input 1) -> record 0, type 10\n"
         "  getVarType(input 2) -> record 0, type 10\n"
         "  getMatrixOfString(input 1, null, null) -> record 0, 1x1\n"
         "  getMatrixOfString(input 1, lengths, null) -> record 0, 1x1, lengths [2]\n"
         "  MyHeapAlloc(3, kal_cpp_find:46) -> block 1\n"
         "  getMatrixOfString(input 1, [2], [block 1]) -> record 0, 1x1, copied \"ab\"\n"
         "  getMatrixOfString(input 2, null, null) -> record 0, 1x2\n"
         "  Kalerror(999, \"cpp_find: Wrong size for input argument #2: string expected.\\n\") -> 0\n"
         "  MyHeapFree(block 1, kal_cpp_find:227)\n"
         "end cpp_find: error 999: cpp_find: Wrong size for input argument #2: string expected.\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        const trevak::test::Run run = kalorix({"--trace", "-e", c.code}, "", untranslatedEnvironment);
        EXPECT_EQ(block(run.err, c.name), c.block);
    }
}

#define LINK_BROKEN "link(\"" BROKEN_LIBRARY "\", \"broken_gateways\", "

// An injected failure is marked on the line of the operation that failed, on
// each interface and the host heap, the object interface's failed making
// included; the end line names what the call took or made and did not give
// back, and only that: results are the host's, blocks given back are gone.
TEST(Trace, MarksInjectedFailuresAndNamesWhatACallLeavesOutstanding)
{
    const Case cases[] = {
        {"inject_fault(3); c_sum(3, 8)", "c_sum",
         "call c_sum: stack interface, 2 inputs, 1 output\n"
         "  checkInputArgument(2, 2) -> 1\n"
         "  checkOutputArgument(1, 1) -> 1\n"
         "  getVarAddressFromPosition(1) -> record 0, input 1\n"
         "  getVarAddressFromPosition(2) -> record 0, input 2\n"
         "  isDoubleType(input 1) -> 1\n"
         "  isDoubleType(input 2) -> 1\n"
         "  getScalarDouble(input 1) -> 1 (injected)\n"
         "  Kalerror(999, \"c_sum: Wrong size for input argument #1: A scalar expected.\\n\") -> 0\n"
         "end c_sum: error 999: c_sum: Wrong size for input argument #1: A scalar expected.\n"},
        // The value the creation makes is the host's work: the creation's own line is marked.
        {"inject_fault(3); c_sum6(2, 3)", "c_sum6",
         "call c_sum6: value interface, 2 inputs, 1 output\n"
         "  kalorix_internal_isDouble_safe(input 1) -> 1\n"
         "  kalorix_internal_isScalar_safe(input 1) -> 1\n"
         "  kalorix_internal_isDouble_safe(input 2) -> 1\n"
         "  kalorix_internal_isScalar_safe(input 2) -> 1\n"
         "  kalorix_internal_getDouble_safe(input 1) -> 0, 2\n"
         "  kalorix_internal_getDouble_safe(input 2) -> 0, 3\n"
         "  kalorix_internal_createDouble_safe(5) -> null (injected)\n"
         "  Kalerror(999, \"csum6: No more memory.\\n\") -> 0\n"
         "end c_sum6: error 999: csum6: No more memory.\n"},
        // A making that fails never reaches the constructor whose line names the value.
        {"inject_fault(2); [d, n] = cpp_foo([1 2; 3 4], [true false; false true])", "cpp_foo",
         "call cpp_foo: object interface (value constructions traced; queries and element access are not), "
         "2 inputs, 2 outputs\n"
         "  types::Double(2, 2, false, false) -> value 1\n"
         "  types::GenericType(2, 2) -> std::bad_alloc (injected)\n"
         "end cpp_foo: error 26: cpp_foo: No more memory.\n"},
        {LINK_BROKEN "\"leaky_twice\"); inject_fault(1); leaky_twice(2)", "leaky_twice",
         "call leaky_twice: stack interface, 1 input, 1 output\n"
         "  checkInputArgument(1, 1) -> 1\n"
         "  checkOutputArgument(1, 1) -> 1\n"
         "  MyHeapAlloc(16, broken_gateways:5) -> null (injected)\n"
         "  Kalerror(999, \"leaky_twice: No more memory.\\n\") -> 0\n"
         "end leaky_twice: error 999: leaky_twice: No more memory.\n"},
        // Blocks and values left outstanding, on an argument error and after an injected failure.
        {LINK_BROKEN "\"leaky_twice\"); leaky_twice(\"a\")", "leaky_twice",
         "call leaky_twice: stack interface, 1 input, 1 output\n"
         "  checkInputArgument(1, 1) -> 1\n"
         "  checkOutputArgument(1, 1) -> 1\n"
         "  MyHeapAlloc(16, broken_gateways:5) -> block 1\n"
         "  getVarAddressFromPosition(1) -> record 0, input 1\n"
         "  isDoubleType(input 1) -> 0\n"
         "  Kalerror(999, \"leaky_twice: Wrong type for input argument #1: A scalar expected.\\n\") -> 0\n"
         "end leaky_twice: error 999: leaky_twice: Wrong type for input argument #1: A scalar expected.; "
         "still outstanding: 1 host-heap block (block 1)\n"},
        {LINK_BROKEN "\"leaky_clip\"); leaky_clip(1, 2, 1)", "leaky_clip",
         "call leaky_clip: object interface (value constructions traced; queries and element access are not), "
         "3 inputs, 1 output\n"
         "  types::Double(1, 1, false, false) -> value 1\n"
         "  Kalerror(999, \"leaky_clip: The lower bound exceeds the upper bound.\\n\") -> 0\n"
         "end leaky_clip: error 999: leaky_clip: The lower bound exceeds the upper bound.; "
         "still outstanding: 1 value (value 1)\n"},
        {LINK_BROKEN "\"hoarding\"); inject_fault(2); hoarding()", "hoarding",
         "call hoarding: object interface (value constructions traced; queries and element access are not), "
         "0 inputs, 1 output\n"
         "  types::Double(1, 1, false, false) -> value 1\n"
         "  MyHeapAlloc(8, broken_gateways:3) -> null (injected)\n"
         "  Kalerror(999, \"hoarding: No more memory.\\n\") -> 0\n"
         "end hoarding: error 999: hoarding: No more memory.; still outstanding: 1 value (value 1)\n"},
        // The same gateways given what they want: the block came back, the result is not outstanding.
        {LINK_BROKEN "\"leaky_twice\"); leaky_twice(2)", "leaky_twice",
         "call leaky_twice: stack interface, 1 input, 1 output\n"
         "  checkInputArgument(1, 1) -> 1\n"
         "  checkOutputArgument(1, 1) -> 1\n"
         "  MyHeapAlloc(16, broken_gateways:5) -> block 1\n"
         "  getVarAddressFromPosition(1) -> record 0, input 1\n"
         "  isDoubleType(input 1) -> 1\n"
         "  getScalarDouble(input 1) -> 0, 2\n"
         "  MyHeapFree(block 1, broken_gateways:7)\n"
         "  getNbInputArgument() -> 1\n"
         "  createScalarDouble(2, 4) -> 0\n"
         "  assignOutputVariable(1) -> slot of output 1\n"
         "  returnArguments() -> 0\n"
         "end leaky_twice: 1 result\n"},
        {LINK_BROKEN "\"leaky_clip\"); leaky_clip(5, 1, 2)", "leaky_clip",
         "call leaky_clip: object interface (value constructions traced; queries and element access are not), "
         "3 inputs, 1 output\n"
         "  types::Double(1, 1, false, false) -> value 1\n"
         "end leaky_clip: 1 result\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        const trevak::test::Run run = kalorix({"--trace", "-e", c.code}, "", leakingEnvironment());
        EXPECT_EQ(block(run.err, c.name), c.block);
    }

    // Past the first few, what is outstanding is counted, not all named.
    const trevak::test::Run many =
        kalorix({"--trace", "-e", LINK_BROKEN "\"spendthrift\"); spendthrift(12)"}, "", leakingEnvironment());
    EXPECT_NE(many.err.find("\nend spendthrift: 1 result; still outstanding: 12 host-heap blocks (block 1, block 2, "
                            "block 3, block 4, block 5, block 6, block 7, block 8, ...)\n"),
              std::string::npos)
        << many.err;
}

TEST(Trace, ShowsTheRegistrationCallsOfAnEntry)
{
    const Case cases[] = {
        {"link(\"" TREVAK_C_LIBRARY "\", \"trevak_c\", \"c_sum6\")", "",
         "entry trevak_c(L\"c_sum6\")\n"
         "  addCFunction(L\"c_sum6\", kal_csum6, L\"trevak_c\") -> 1\n"
         "end trevak_c: 1\n"},
        // The object gateways are not exported: only their library can be named.
        {"link(\"" TREVAK_CPP_LIBRARY "\", \"trevak_cpp\", \"cpp_sum\")", "",
         "entry trevak_cpp(L\"cpp_sum\")\n"
         "  types::Function::createFunction(L\"cpp_sum\", a function of libtrevak_cpp.so, L\"trevak_cpp\")"
         " -> function \"cpp_sum\"\n"
         "  symbol::Context::getInstance() -> the context\n"
         "  symbol::Context::addFunction(function \"cpp_sum\") -> true\n"
         "end trevak_cpp: 1\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        const trevak::test::Run run = kalorix({"--no-toolbox", "--trace", "-e", c.code}, "", untranslatedEnvironment);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, c.block);
    }
}

// A long string keeps its line readable: its first 128 bytes, cut before a
// character rather than inside one, then its length. A short one is whole.
TEST(Trace, ShowsALongStringByItsFirstBytesAndItsLength)
{
    struct Long
    {
        std::string text;
        std::string copied;
    };
    std::string accents = "x";
    for (int k = 0; k < 100; ++k)
    {
        accents += "\xc3\xa9";  // two bytes each: after the x, byte 128 would cut the 64th in two
    }
    const Long cases[] = {
        {std::string(5000, 'a'), "copied \"" + std::string(128, 'a') + "\"... (5000 bytes)\n"},
        {std::string(128, 'a'), "copied \"" + std::string(128, 'a') + "\"\n"},
        {accents, "copied \"" + accents.substr(0, 127) + "\"... (201 bytes)\n"},
    };
    for (const Long& c : cases)
    {
        SCOPED_TRACE(c.copied.substr(0, 20));
        const trevak::test::Run run =
            kalorix({"--trace", "-e", "cpp_find(\"" + c.text + "\", \"b\")"}, "", untranslatedEnvironment);
        EXPECT_EQ(run.status, 0);
        const std::string traced = block(run.err, "cpp_find");
        EXPECT_NE(traced.find("-> record 0, 1x1, " + c.copied), std::string::npos) << traced;
    }
}

// The end line of a failed call is one line, its message's line feed
// dropped: the error the call reports comes right after it.
TEST(Trace, TheEndLineOfAFailedCallIsOneLine)
{
    const trevak::test::Run run = kalorix({"-e", "trace(true); c_sum(1)"}, "", untranslatedEnvironment);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "call c_sum: stack interface, 1 input, 1 output\n"
                       "  checkInputArgument(2, 2) -> 0\n"
                       "end c_sum: error 77: c_sum: Wrong number of input argument(s): 2 expected.\n"
                       "error 77: c_sum: Wrong number of input argument(s): 2 expected.\n");
}

TEST(Trace, TheBuiltinTurnsItOnAndOffWithinASession)
{
    const trevak::test::Run run =
        kalorix({"-e", "c_sum(1, 2); trace(true); c_sum(3, 8); trace(false); c_sum(5, 6);"}, "", untranslatedEnvironment);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    const std::string traced = block(run.err, "c_sum");
    EXPECT_NE(traced.find("getScalarDouble(input 1) -> 0, 3\n"), std::string::npos) << run.err;
    EXPECT_EQ(traced, run.err);  // the calls before and after are not traced

    const trevak::test::Run traceOn = kalorix({"--trace", "-e", "c_sum(3, 8)"}, "", untranslatedEnvironment);
    EXPECT_EQ(traceOn.out, "ans = 11\n");  // the trace keeps off standard output

    const trevak::test::Run misuse = kalorix({"--no-toolbox", "-e", "trace(1)"}, "", untranslatedEnvironment);
    EXPECT_EQ(misuse.status, 1);
    EXPECT_EQ(misuse.err, "error 999: trace: Wrong type for input argument #1: A boolean scalar expected.\n");
}

}  // namespace
