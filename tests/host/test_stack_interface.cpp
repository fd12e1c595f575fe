// The stack interface, driven by small gateways of the tests' own.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "api_stack.h"
#include "ast/live_values.hxx"
#include "host_values.hxx"
#include "kalerror.h"

namespace
{

using namespace trevak::test;

// What the probes saw, for the test to look at.
struct Seen
{
    KalErr record{};
    int type = 0;
    int rows = -1;
    int cols = -1;
    std::array<int, 5> lengths{-1, -1, -1, -1, -1};  // one more than a 2x2 needs
    std::vector<std::string> texts;
    std::vector<int> flags;
};
Seen seen;

KalVar* input(void* ctx, int position)
{
    KalVar* address = nullptr;
    seen.record = getVarAddressFromPosition(ctx, position, &address);
    return address;
}

TEST(StackInterface, ReadsAStringMatrixInThreeSteps)
{
    seen = {};
    auto probe = [](char*, void* ctx) {
        KalVar* address = input(ctx, 1);
        getMatrixOfString(ctx, address, &seen.rows, &seen.cols, nullptr, nullptr);
        seen.texts.push_back(std::to_string(seen.lengths[0]));  // untouched by the shape query
        getMatrixOfString(ctx, address, &seen.rows, &seen.cols, seen.lengths.data(), nullptr);
        std::vector<std::vector<char>> buffers;
        std::vector<char*> pointers;
        for (int k = 0; k < seen.rows * seen.cols; ++k)
        {
            buffers.emplace_back(static_cast<std::size_t>(seen.lengths[static_cast<std::size_t>(k)]) + 1);
            pointers.push_back(buffers.back().data());
        }
        seen.record = getMatrixOfString(ctx, address, &seen.rows, &seen.cols, seen.lengths.data(), pointers.data());
        for (char* text : pointers)
        {
            seen.texts.emplace_back(text);
        }
        return 0;
    };
    CallResult result = call(+probe, {strings(2, 2, {"a", "", "ccc", "\xc3\xa9"})});
    EXPECT_EQ(seen.record.iErr, 0);
    EXPECT_EQ(seen.rows, 2);
    EXPECT_EQ(seen.cols, 2);
    EXPECT_EQ(seen.lengths, (std::array<int, 5>{1, 0, 3, 2, -1}));
    EXPECT_EQ(seen.texts, (std::vector<std::string>{"-1", "a", "", "ccc", "\xc3\xa9"}));
    ASSERT_TRUE(result.error);  // the probe hands back nothing
    EXPECT_EQ(result.error->number, 998);
}

TEST(StackInterface, RefusesToCopyAStringIntoTooSmallABuffer)
{
    seen = {};
    auto probe = [](char*, void* ctx) {
        KalVar* address = input(ctx, 1);
        int length = 2;  // the text has 5 bytes
        char buffer[3] = {'x', 'x', 'x'};
        char* pointer = buffer;
        seen.record = getMatrixOfString(ctx, address, &seen.rows, &seen.cols, &length, &pointer);
        seen.texts.emplace_back(buffer, sizeof buffer);
        return 0;
    };
    call(+probe, {strings(1, 1, {"hello"})});
    EXPECT_EQ(seen.record.iErr, KAL_ERR_ARGUMENT);
    EXPECT_EQ(seen.texts, std::vector<std::string>{"xxx"});
}

TEST(StackInterface, TellsTypesAndComplexity)
{
    auto probe = [](char*, void* ctx) {
        for (int position = 1; position <= *getNbInputArgument(ctx); ++position)
        {
            KalVar* address = input(ctx, position);
            getVarType(ctx, address, &seen.type);
            seen.flags.push_back(seen.type * 1000 + isDoubleType(ctx, address) * 100 +
                                 isBooleanType(ctx, address) * 10 + isVarComplex(ctx, address));
        }
        return 0;
    };
    seen = {};
    auto complexValue = std::make_shared<types::Double>(1, 1, true);
    call(+probe, {doubles(1, 1, {1}), complexValue, booleans(1, 2), strings(1, 1, {"s"})});
    EXPECT_EQ(seen.flags, (std::vector<int>{1100, 1101, 4010, 10000}));
}

TEST(StackInterface, NegatesBooleansThroughTheBooleanOperations)
{
    auto probe = [](char*, void* ctx) {
        int* data = nullptr;
        seen.record = getMatrixOfBoolean(ctx, input(ctx, 1), &seen.rows, &seen.cols, &data);
        std::vector<int> negated;
        for (int k = 0; k < seen.rows * seen.cols; ++k)
        {
            negated.push_back(!data[k]);
        }
        createMatrixOfBoolean(ctx, 2, seen.rows, seen.cols, negated.data());
        *assignOutputVariable(ctx, 1) = 2;
        return returnArguments(ctx);
    };
    seen = {};
    CallResult result = call(+probe, {booleans(1, 3, {1, 0, 1})});
    ASSERT_FALSE(result.error);
    auto* negated = dynamic_cast<types::Bool*>(result.outputs.at(0).get());
    ASSERT_NE(negated, nullptr);
    EXPECT_EQ(negated->getCols(), 3);
    EXPECT_EQ(std::vector<int>(negated->get(), negated->get() + 3), (std::vector<int>{0, 1, 0}));
}

// Misuse of the data operations: each gives its own record, and nothing is
// written where the caller asked.
TEST(StackInterface, RefusesWhatItCannotDo)
{
    struct Case
    {
        const char* what;
        KalErr (*operation)(void* ctx);
        int want;
    };
    const Case cases[] = {
        {"position 0", [](void* ctx) { KalVar* a; return getVarAddressFromPosition(ctx, 0, &a); }, KAL_ERR_POSITION},
        {"position past the inputs", [](void* ctx) { KalVar* a; return getVarAddressFromPosition(ctx, 2, &a); },
         KAL_ERR_POSITION},
        {"an address of no variable",
         [](void* ctx) {
             int type;
             return getVarType(ctx, reinterpret_cast<KalVar*>(&type), &type);
         },
         KAL_ERR_ADDRESS},
        {"a boolean read as doubles",
         [](void* ctx) {
             int r, c;
             double* d;
             return getMatrixOfDouble(ctx, input(ctx, 1), &r, &c, &d);
         },
         KAL_ERR_TYPE},
        {"a string read of a boolean",
         [](void* ctx) {
             int r, c;
             return getMatrixOfString(ctx, input(ctx, 1), &r, &c, nullptr, nullptr);
         },
         KAL_ERR_TYPE},
        {"a new variable over an input",
         [](void* ctx) { return createMatrixOfDouble(ctx, 1, 0, 0, nullptr); }, KAL_ERR_POSITION},
        {"a negative size", [](void* ctx) { return createMatrixOfDouble(ctx, 2, -1, 1, nullptr); },
         KAL_ERR_ARGUMENT},
        {"no data for elements", [](void* ctx) { return createMatrixOfBoolean(ctx, 2, 1, 1, nullptr); },
         KAL_ERR_ARGUMENT},
        {"more elements than an int counts",
         [](void* ctx) {
             double d = 0;
             return createMatrixOfDouble(ctx, 2, 50000, 50000, &d);
         },
         KAL_ERR_TOO_MANY_ELEMENTS},
        {"a foreign context",
         [](void*) {
             KalVar* a;
             int other = 0;
             return getVarAddressFromPosition(&other, 1, &a);
         },
         KAL_ERR_ARGUMENT},
    };
    static const Case* current = nullptr;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        current = &c;
        auto probe = [](char*, void* ctx) {
            seen.record = current->operation(ctx);
            return 0;
        };
        seen = {};
        const long values = kal::ast::liveValues();
        call(+probe, {booleans(1, 1)});
        EXPECT_EQ(seen.record.iErr, c.want) << seen.record.pstMsg;
        EXPECT_GT(std::strlen(seen.record.pstMsg), 0u);
        EXPECT_EQ(kal::ast::liveValues(), values);
    }
}

TEST(StackInterface, ReportsCountsWithTheirRange)
{
    auto probe = [](char*, void* ctx) {
        checkInputArgument(ctx, 1, 3);
        return 0;
    };
    CallResult result = call(+probe, {}, 1, "ranged");
    ASSERT_TRUE(result.error);
    EXPECT_EQ(*result.error, (kal::output::Error{77, "ranged: Wrong number of input argument(s): 1 to 3 expected.\n"}));

    auto outputs = [](char*, void* ctx) {
        checkOutputArgument(ctx, 2, 2);
        return 0;
    };
    result = call(+outputs, {}, 1, "pair");
    ASSERT_TRUE(result.error);
    EXPECT_EQ(*result.error, (kal::output::Error{78, "pair: Wrong number of output argument(s): 2 expected.\n"}));
}

TEST(StackInterface, KeepsTheFirstReportOfACall)
{
    auto probe = [](char*, void* ctx) {
        KalErr record = getVarAddressFromPosition(ctx, 7, nullptr);
        printError(&record, 0);
        Kalerror(999, "%s %d", "second", 2);
        return 0;
    };
    CallResult result = call(+probe, {}, 1, "first");
    ASSERT_TRUE(result.error);
    EXPECT_EQ(*result.error, (kal::output::Error{21, "first: No variable at position 7."}));
}

TEST(StackInterface, HandsBackAssignedVariablesAndReleasesTheRest)
{
    auto probe = [](char*, void* ctx) {
        createScalarDouble(ctx, 2, 20);
        createScalarDouble(ctx, 3, 30);  // never assigned: the host releases it
        createScalarDouble(ctx, 4, 40);
        *assignOutputVariable(ctx, 1) = 4;
        *assignOutputVariable(ctx, 2) = 1;  // an input handed back as it is
        return 0;
    };
    Value argument = doubles(1, 1, {7});
    const long values = kal::ast::liveValues();
    {
        CallResult result = call(+probe, {argument}, 2);
        ASSERT_FALSE(result.error);
        ASSERT_EQ(result.outputs.size(), 2u);
        EXPECT_EQ(static_cast<types::Double*>(result.outputs[0].get())->get(0), 40);
        EXPECT_EQ(result.outputs[1], argument);
        EXPECT_EQ(kal::ast::liveValues(), values + 1);
    }
    EXPECT_EQ(kal::ast::liveValues(), values);
}

TEST(StackInterface, CallsAMissingOutputAnErrorOfItsOwn)
{
    struct Case
    {
        int (*gateway)(char*, void*);
        int nout;
        kal::output::Error want;
    };
    const Case cases[] = {
        {[](char*, void*) { return 0; }, 1, {998, "quiet: The gateway gave no value for output 1.\n"}},
        {[](char*, void* ctx) {
             createScalarDouble(ctx, 2, 1);
             *assignOutputVariable(ctx, 1) = 2;
             return 0;
         },
         2, {998, "quiet: The gateway gave no value for output 2.\n"}},
        {[](char*, void* ctx) {
             *assignOutputVariable(ctx, 1) = 9;  // a position that holds nothing
             return 0;
         },
         1, {998, "quiet: The gateway gave no value for output 1.\n"}},
    };
    const long values = kal::ast::liveValues();
    for (const Case& c : cases)
    {
        CallResult result = call(c.gateway, {doubles(1, 1)}, c.nout, "quiet");
        ASSERT_TRUE(result.error);
        EXPECT_EQ(*result.error, c.want);
        EXPECT_TRUE(result.outputs.empty());
    }
    EXPECT_EQ(kal::ast::liveValues(), values);
}

}  // namespace
