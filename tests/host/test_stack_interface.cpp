// The stack interface, driven by small gateways of the tests' own.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "api_stack.h"
#include "ast/live_values.hxx"
#include "core/trace.hxx"
#include "host_values.hxx"
#include "kalerror.h"

namespace
{

using namespace trevak::test;

// A record as the probe got it: its message is copied, since the host keeps
// a record's text only until the call returns.
struct Record
{
    int iErr = 0;
    std::string pstMsg;
    Record& operator=(const KalErr& record)
    {
        iErr = record.iErr;
        pstMsg = record.pstMsg;
        return *this;
    }
};

// What the probes saw, for the test to look at.
struct Seen
{
    Record record;
    int type = 0;
    int rows = -1;
    int cols = -1;
    std::array<int, 5> lengths{-1, -1, -1, -1, -1};  // one more than a 2x2 needs
    std::vector<std::string> texts;
    std::vector<int> flags;
};
Seen seen;
void* own = nullptr;  // the context of the call under way, for the probes that compare with it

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

// The room asked for is the length plus the terminating zero: a buffer of
// exactly that is filled, one byte less is refused and left as it was.
TEST(StackInterface, CopiesAStringOnlyIntoRoomForItAndItsZero)
{
    struct Case
    {
        int length;  // what the caller says its buffer holds, the zero aside
        int want;
        const char* buffer;  // the buffer afterwards, guard bytes included
    };
    static const Case cases[] = {
        {5, KAL_ERR_NONE, "hello\0##"},
        {6, KAL_ERR_NONE, "hello\0\x01##"},
        {4, KAL_ERR_ARGUMENT, "\x01\x01\x01\x01\x01##"},
        {0, KAL_ERR_ARGUMENT, "\x01##"},
    };
    static const Case* current = nullptr;
    static std::string after;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        current = &c;
        auto probe = [](char*, void* ctx) {
            int length = current->length;
            std::string buffer(static_cast<std::size_t>(current->length) + 1, '\x01');
            buffer += "##";  // past the room the caller claims
            char* pointer = buffer.data();
            seen.record = getMatrixOfString(ctx, input(ctx, 1), &seen.rows, &seen.cols, &length, &pointer);
            after = buffer;
            return 0;
        };
        seen = {};
        call(+probe, {strings(1, 1, {"hello"})});
        EXPECT_EQ(seen.record.iErr, c.want) << seen.record.pstMsg;
        EXPECT_EQ(after, std::string(c.buffer, static_cast<std::size_t>(c.length) + 3));
    }
}

// A value of more than two dimensions is no matrix on this interface: every
// matrix read refuses it, empty or not, naming the call and the argument, and
// writes nothing where the caller asked; getScalarDouble refuses it too.
TEST(StackInterface, RefusesValuesOfMoreThanTwoDimensions)
{
    struct Case
    {
        const char* what;
        Value value;
        int dims;
    };
    const int empty[] = {2, 3, 0};
    const int cube[] = {2, 2, 2};
    const int four[] = {1, 1, 1, 3};
    const Case cases[] = {
        {"2x3x0 doubles", std::make_shared<types::Double>(3, empty), 3},
        {"2x2x2 doubles", std::make_shared<types::Double>(3, cube), 3},
        {"1x1x1x3 doubles", std::make_shared<types::Double>(4, four), 4},
        {"2x3x0 booleans", std::make_shared<types::Bool>(3, empty), 3},
        {"2x2x2 booleans", std::make_shared<types::Bool>(3, cube), 3},
        {"2x3x0 strings", std::make_shared<types::String>(3, empty), 3},
        {"2x2x2 strings", std::make_shared<types::String>(3, cube), 3},
    };
    static std::vector<std::string> records;
    static std::vector<int> untouched;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        records.clear();
        untouched.clear();
        auto probe = [](char*, void* ctx) {
            KalVar* address = input(ctx, 2);
            int rows = -1, cols = -1, lengths[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
            double* doubles = nullptr;
            int* flags = nullptr;
            double scalar = -1;
            const KalErr reads[] = {
                getMatrixOfDouble(ctx, address, &rows, &cols, &doubles),
                getMatrixOfBoolean(ctx, address, &rows, &cols, &flags),
                getMatrixOfString(ctx, address, &rows, &cols, nullptr, nullptr),
                getMatrixOfString(ctx, address, &rows, &cols, lengths, nullptr),
            };
            for (const KalErr& record : reads)
            {
                records.push_back(std::to_string(record.iErr) + ": " + record.pstMsg);
            }
            untouched.push_back(rows == -1 && cols == -1 && doubles == nullptr && flags == nullptr && lengths[0] == -1);
            untouched.push_back(getScalarDouble(ctx, address, &scalar) != 0 && scalar == -1);
            return 0;
        };
        call(+probe, {doubles(1, 1), c.value}, 1, "nd_probe");
        const std::string refusal = "24: nd_probe: Argument #2 has " + std::to_string(c.dims) +
                                    " dimensions: two dimensions expected.";
        const bool doubles = c.value->isDouble();
        const bool flags = c.value->isBool();
        const std::string notDoubles = "24: nd_probe: The variable at position 2 is not a matrix of doubles.";
        const std::string notBooleans = "24: nd_probe: The variable at position 2 is not a boolean matrix.";
        const std::string notStrings = "24: nd_probe: The variable at position 2 is not a string matrix.";
        EXPECT_EQ(records, (std::vector<std::string>{doubles ? refusal : notDoubles, flags ? refusal : notBooleans,
                                                     doubles || flags ? notStrings : refusal,
                                                     doubles || flags ? notStrings : refusal}));
        EXPECT_EQ(untouched, (std::vector<int>{1, 1}));
    }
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
    // A value of a class an object gateway made of its own is none of the host's.
    struct Foreign : types::InternalType
    {
    };
    seen = {};
    auto complexValue = std::make_shared<types::Double>(1, 1, true);
    call(+probe, {doubles(1, 1, {1}), complexValue, booleans(1, 2), strings(1, 1, {"s"}), std::make_shared<Foreign>()});
    EXPECT_EQ(seen.flags, (std::vector<int>{1100, 1101, 4010, 10000, 0}));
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
        EXPECT_FALSE(seen.record.pstMsg.empty());
        EXPECT_EQ(kal::ast::liveValues(), values);
    }
}

// Every operation refuses every context but the one of the call under way:
// null or any other pointer during a call, traced or not, and between calls
// a finished call's too. Refused, an operation writes nothing and makes
// nothing. (A context is its frame's address: a finished call's is refused
// during a later call only where that call's frame lies elsewhere.) The call
// has an input of each kind, so that each query answers yes in its own call.
TEST(StackInterface, RefusesEveryContextButItsCallsOwn)
{
    struct Operation
    {
        const char* name;
        bool (*refused)(void* ctx, KalVar* address);  // address: input 1, a double, of the call under way
    };
    // Input 2 (a boolean), 3 (a complex), 4 (a string) of the call under way; null between calls.
    static const auto inputAt = [](int position) { return own == nullptr ? nullptr : input(own, position); };
    constexpr int created = 5;  // past the inputs
    static const Operation operations[] = {
        {"checkInputArgument", [](void* ctx, KalVar*) { return checkInputArgument(ctx, 0, 9) == 0; }},
        {"checkOutputArgument", [](void* ctx, KalVar*) { return checkOutputArgument(ctx, 0, 9) == 0; }},
        {"getNbInputArgument", [](void* ctx, KalVar*) { return *getNbInputArgument(ctx) == 0; }},
        {"getVarAddressFromPosition",
         [](void* ctx, KalVar*) {
             KalVar* found = nullptr;
             return getVarAddressFromPosition(ctx, 1, &found).iErr == KAL_ERR_ARGUMENT && found == nullptr;
         }},
        {"getVarType",
         [](void* ctx, KalVar* address) {
             int type = -1;
             return getVarType(ctx, address, &type).iErr == KAL_ERR_ARGUMENT && type == -1;
         }},
        {"isDoubleType", [](void* ctx, KalVar* address) { return isDoubleType(ctx, address) == 0; }},
        {"isBooleanType", [](void* ctx, KalVar*) { return isBooleanType(ctx, inputAt(2)) == 0; }},
        {"isVarComplex", [](void* ctx, KalVar*) { return isVarComplex(ctx, inputAt(3)) == 0; }},
        {"getScalarDouble",
         [](void* ctx, KalVar* address) {
             double value = -1;
             return getScalarDouble(ctx, address, &value) != 0 && value == -1;
         }},
        {"getMatrixOfDouble",
         [](void* ctx, KalVar* address) {
             int rows = -1;
             int cols = -1;
             double* data = nullptr;
             return getMatrixOfDouble(ctx, address, &rows, &cols, &data).iErr == KAL_ERR_ARGUMENT && rows == -1 &&
                    data == nullptr;
         }},
        {"getMatrixOfBoolean",
         [](void* ctx, KalVar*) {
             int rows = -1;
             int cols = -1;
             int* data = nullptr;
             return getMatrixOfBoolean(ctx, inputAt(2), &rows, &cols, &data).iErr == KAL_ERR_ARGUMENT && rows == -1 &&
                    data == nullptr;
         }},
        {"getMatrixOfString",
         [](void* ctx, KalVar*) {
             int rows = -1;
             int cols = -1;
             int length = -1;
             return getMatrixOfString(ctx, inputAt(4), &rows, &cols, &length, nullptr).iErr == KAL_ERR_ARGUMENT &&
                    rows == -1 && length == -1;
         }},
        {"createScalarDouble", [](void* ctx, KalVar*) { return createScalarDouble(ctx, created, 1) != 0; }},
        {"createMatrixOfDouble",
         [](void* ctx, KalVar*) {
             const double one = 1;
             return createMatrixOfDouble(ctx, created, 1, 1, &one).iErr == KAL_ERR_ARGUMENT;
         }},
        {"createMatrixOfBoolean",
         [](void* ctx, KalVar*) {
             const int yes = 1;
             return createMatrixOfBoolean(ctx, created, 1, 1, &yes).iErr == KAL_ERR_ARGUMENT;
         }},
        {"assignOutputVariable",
         [](void* ctx, KalVar*) {
             int* slot = assignOutputVariable(ctx, 1);  // refused: a slot still, but one no output reads
             return slot != nullptr && (own == nullptr || slot != assignOutputVariable(own, 1));
         }},
        {"returnArguments", [](void* ctx, KalVar*) { return returnArguments(ctx) != 0; }},
    };
    static void* finished = nullptr;  // the context of a call that has returned
    auto keep = [](char*, void* ctx) {
        finished = ctx;
        return 0;
    };
    call(+keep, {}, 0);
    static int elsewhere = 0;
    struct Context
    {
        const char* what;
        void* (*pick)(void* ctx);
        bool refused;
    };
    static const Context contexts[] = {
        {"its own", [](void* ctx) { return ctx; }, false},
        {"null", [](void*) -> void* { return nullptr; }, true},
        {"another object", [](void*) -> void* { return &elsewhere; }, true},
        {"a finished call's", [](void*) { return finished; }, true},
    };
    const std::span<const Context> duringACall = std::span(contexts).first(3);
    const std::span<const Context> betweenCalls = std::span(contexts).subspan(1);
    static std::vector<std::string> wrong;
    static std::span<const Context> tried;
    tried = duringACall;
    auto probe = [](char*, void* ctx) {
        own = ctx;
        KalVar* address = input(ctx, 1);
        for (const Context& context : tried)
        {
            for (const Operation& operation : operations)
            {
                if (operation.refused(context.pick(ctx), address) != context.refused)
                {
                    wrong.push_back(std::string(operation.name) + " given " + context.what);
                }
            }
        }
        return 0;
    };
    for (const bool traced : {false, true})
    {
        SCOPED_TRACE(traced ? "traced" : "untraced");
        wrong.clear();
        const long values = kal::ast::liveValues();
        kal::trace::setPrinting(traced);
        testing::internal::CaptureStderr();
        call(+probe, {doubles(1, 1, {7}), booleans(1, 1, {1}), std::make_shared<types::Double>(1, 1, true),
                      strings(1, 1, {"ab"})},
             1);
        kal::trace::setPrinting(false);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(wrong, std::vector<std::string>{});
        EXPECT_EQ(kal::ast::liveValues(), values);
    }
    for (const Context& context : betweenCalls)
    {
        for (const Operation& operation : operations)
        {
            own = nullptr;
            EXPECT_TRUE(operation.refused(context.pick(nullptr), nullptr))
                << operation.name << " given " << context.what;
        }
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

// A record a gateway made itself is printed as it stands: a null message as
// an empty one, a success or no record at all as nothing.
TEST(StackInterface, PrintsARecordTheGatewayMadeItself)
{
    struct Case
    {
        const char* what;
        KalErr record;
        bool givesRecord;  // false: printError(NULL, 0)
        std::optional<kal::output::Error> want;
    };
    static const Case cases[] = {
        {"own text", {7, "seven"}, true, kal::output::Error{7, "seven"}},
        {"null message", {7, nullptr}, true, kal::output::Error{7, ""}},
        {"success", {0, "unused"}, true, std::nullopt},
        {"no record", {}, false, std::nullopt},
    };
    static const Case* current = nullptr;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        current = &c;
        auto probe = [](char*, void*) {
            KalErr record = current->record;
            printError(current->givesRecord ? &record : nullptr, 0);
            return 0;
        };
        CallResult result = call(+probe, {}, 0, "own");
        EXPECT_EQ(result.error, c.want);
    }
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

// More new variables and outputs than a frame keeps in place.
TEST(StackInterface, HandsBackManyOutputsInTheirOrder)
{
    auto probe = [](char*, void* ctx) {
        for (int k = 1; k <= 7; ++k)
        {
            createScalarDouble(ctx, 1 + k, 10 * k);
        }
        for (int output = 1; output <= 7; ++output)
        {
            *assignOutputVariable(ctx, output) = 9 - output;  // the last made goes first
        }
        return 0;
    };
    const long values = kal::ast::liveValues();
    {
        CallResult result = call(+probe, {doubles(1, 1, {1})}, 7);
        ASSERT_FALSE(result.error);
        ASSERT_EQ(result.outputs.size(), 7u);
        for (int output = 1; output <= 7; ++output)
        {
            EXPECT_EQ(static_cast<types::Double*>(result.outputs.at(output - 1).get())->get(0), 10 * (8 - output));
        }
    }
    EXPECT_EQ(kal::ast::liveValues(), values);
}

// The gateway gets the name it was called by whole, however long. Each byte
// differs from its neighbours and from the byte at its place in the names
// before, so that a copy in pieces that misses or repeats one shows, even
// where what the last call left in memory stands.
TEST(StackInterface, HandsTheGatewayTheNameItWasCalledBy)
{
    const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    auto probe = [](char* fname, void*) {
        seen.texts = {fname};
        return 0;
    };
    for (std::size_t length = 1; length <= 40; ++length)
    {
        std::string name;
        for (std::size_t k = 0; k < length; ++k)
        {
            name += letters[(k + length) % letters.size()];
        }
        seen = {};
        call(+probe, {}, 0, name);
        EXPECT_EQ(seen.texts, std::vector<std::string>{name});
    }
}

// The name a gateway gets is its own to write: what the host says of the
// call afterwards, in a record the gateway asks for or in its own check of
// the outputs, still names what was called.
TEST(StackInterface, NamesTheCallAsCalledWhateverTheGatewayWritesIntoItsName)
{
    struct Case
    {
        int (*gateway)(char*, void*);
        kal::output::Error want;
    };
    const Case cases[] = {
        {[](char* fname, void* ctx) {
             std::memset(fname, 'X', std::strlen(fname));
             KalErr record = getVarAddressFromPosition(ctx, 2, nullptr);
             printError(&record, 0);
             return 0;
         },
         {21, "quiet: No variable at position 2."}},
        {[](char* fname, void*) {
             std::memset(fname, 'X', std::strlen(fname));
             return 0;
         },
         {998, "quiet: The gateway gave no value for output 1.\n"}},
    };
    for (const Case& c : cases)
    {
        CallResult result = call(c.gateway, {doubles(1, 1)}, 1, "quiet");
        ASSERT_TRUE(result.error);
        EXPECT_EQ(*result.error, c.want);
    }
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
        {[](char*, void* ctx) {
             createScalarDouble(ctx, 2, 1);
             *assignOutputVariable(ctx, 1) = 2;
             *assignOutputVariable(ctx, 2) = 2;  // one new variable answers one output
             return 0;
         },
         2, {998, "quiet: The gateway gave no value for output 2.\n"}},
        // A refused creation at a position takes the place of what it held:
        // the output is the refusal, not the earlier variable.
        {[](char*, void* ctx) {
             createScalarDouble(ctx, 2, 5);
             createMatrixOfDouble(ctx, 2, -1, 1, nullptr);
             *assignOutputVariable(ctx, 1) = 2;
             return 0;
         },
         1, {25, "quiet: Invalid size -1 x 1 for the variable at position 2."}},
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
