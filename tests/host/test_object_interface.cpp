// The object interface and the host's checks of what an object gateway hands
// back.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <new>
#include <memory>
#include <semaphore>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "api/value_pool.hxx"
#include "ast/live_values.hxx"
#include "ast/unwritten.hxx"
#include "core/core.hxx"
#include "core/trace.hxx"
#include "host_values.hxx"
#include "kalerror.h"

namespace
{

using namespace trevak::test;
using In = std::vector<types::InternalType*>;
using Out = std::vector<types::InternalType*>;
using types::Callable;

TEST(ObjectInterface, KeepsEveryDimensionOfAValue)
{
    const int shape[] = {2, 3, 4};
    types::Double value(3, shape);
    EXPECT_EQ(value.getDims(), 3);
    EXPECT_EQ(value.getSize(), 24);
    EXPECT_EQ(std::vector<int>(value.getDimsArray(), value.getDimsArray() + 3), (std::vector<int>{2, 3, 4}));
    const int trailing[] = {2, 3, 1, 1};  // trailing singletons say nothing
    EXPECT_EQ(types::Bool(4, trailing).getDims(), 2);
    const int empty[] = {0, 3};
    EXPECT_EQ(types::Double(2, empty).getSize(), 0);
    const int five[] = {2, 1, 2, 1, 3, 1};  // more dimensions than a value keeps inline
    const types::Bool many(6, five);
    EXPECT_EQ(std::vector<int>(many.getDimsArray(), many.getDimsArray() + many.getDims()),
              (std::vector<int>{2, 1, 2, 1, 3}));
    EXPECT_EQ(many.getSize(), 12);
}

TEST(ObjectInterface, RefusesAValueWhoseElementCountAnIntCannotHold)
{
    const long values = kal::ast::liveValues();
    EXPECT_THROW(types::Bool(50000, 50000), std::length_error);
    const int wraps[] = {65536, 65536, 2};  // 2^33 elements: 0 in 32 bits
    EXPECT_THROW(types::Double(3, wraps), std::length_error);
    const int none[] = {65536, 65536, 0};  // large sides, but no element at all
    EXPECT_EQ(types::Double(3, none).getSize(), 0);
    EXPECT_THROW(types::Double(-1, 2), std::invalid_argument);
    EXPECT_EQ(kal::ast::liveValues(), values);
}

// A value may end on another thread than the one that made it, and threads
// end: the count is still that of the values alive.
TEST(ObjectInterface, CountsLiveValuesMadeAndReleasedOnOtherThreads)
{
    const long before = kal::ast::liveValues();
    std::unique_ptr<types::Double> madeThere;
    std::thread([&] {
        madeThere = std::make_unique<types::Double>(1, 1);
        const types::Bool endedThere(1, 2);
    }).join();
    EXPECT_EQ(kal::ast::liveValues(), before + 1);
    auto madeHere = std::make_unique<types::Bool>(2, 2);
    EXPECT_EQ(kal::ast::liveValues(), before + 2);
    std::thread([&] { madeHere.reset(); }).join();
    EXPECT_EQ(kal::ast::liveValues(), before + 1);
    madeThere.reset();
    EXPECT_EQ(kal::ast::liveValues(), before);

    // Counted while the thread that made them still runs.
    std::binary_semaphore made{0};
    std::binary_semaphore counted{0};
    std::thread running([&] {
        const types::Double one(1, 1);
        const types::String two(2, 1);
        made.release();
        counted.acquire();
    });
    made.acquire();
    EXPECT_EQ(kal::ast::liveValues(), before + 2);
    counted.release();
    running.join();
    EXPECT_EQ(kal::ast::liveValues(), before);
}

TEST(ObjectInterface, SetsOnlyElementsThatExist)
{
    types::Double value(1, 2);
    EXPECT_TRUE(value.set(1, 5));
    EXPECT_FALSE(value.set(2, 5));
    EXPECT_FALSE(value.set(-1, 5));
    EXPECT_EQ(value.get(1), 5);
    EXPECT_EQ(value.getImg(), nullptr);
    EXPECT_NE(types::Double(1, 2, true).getImg(), nullptr);
}

// A gateway's loop may run past the value it writes, or read one shorter
// than its count: every index outside a value is refused, on each side,
// for int elements as for doubles.
TEST(ObjectInterface, RefusesEveryIndexOutsideAValueInALoop)
{
    types::Double numbers(1, 3);
    types::Bool flags(3, 1);
    int written = 0;
    for (int i = -2; i < 7; ++i)
    {
        written += numbers.set(i, i) ? 1 : 0;
        written += flags.set(i, i) ? 1 : 0;
    }
    EXPECT_EQ(written, 6);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(numbers.get(i), i);
        EXPECT_EQ(flags.get(i), i);
    }
    for (int outside : {-1, 3, std::numeric_limits<int>::min()})
    {
        EXPECT_THROW(numbers.get(outside), std::out_of_range) << outside;
        EXPECT_THROW(flags.get(outside), std::out_of_range) << outside;
    }
}

// A single element is kept inline, several in blocks of their own: both
// ways are checked.
TEST(ObjectInterface, LeavesNewElementsToTheirMakerSaveZeroImaginaryPartsAskedFor)
{
    struct Shape
    {
        int rows;
        int cols;
    };
    for (const Shape shape : {Shape{1, 1}, Shape{2, 3}})
    {
        const int count = shape.rows * shape.cols;
        const types::Double zeroImaginary(shape.rows, shape.cols, false, true);
        ASSERT_TRUE(zeroImaginary.isComplex()) << count;
        EXPECT_EQ(std::vector<double>(zeroImaginary.getImg(), zeroImaginary.getImg() + count),
                  std::vector<double>(static_cast<std::size_t>(count), 0.0));
        const types::Double complex(shape.rows, shape.cols, true);
        ASSERT_NE(complex.getImg(), nullptr) << count;
        EXPECT_NE(complex.getImg(), complex.get()) << count;
        EXPECT_EQ(types::Double(shape.rows, shape.cols).getImg(), nullptr) << count;
#if KALORIX_FILL_UNWRITTEN
        // The sanitizer builds mark what no one wrote, so that reading it shows.
        for (double element : {complex.get(count - 1), complex.getImg()[count - 1]})
        {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(element), kal::ast::unwrittenDoubleBits) << count;
        }
        EXPECT_EQ(types::Bool(shape.rows, shape.cols).get(count - 1), kal::ast::unwrittenInt) << count;
#endif
    }
    const types::Double none(0, 3, true);
    EXPECT_EQ(none.get(), nullptr);
    EXPECT_EQ(none.getImg(), nullptr);
}

TEST(ObjectInterface, OwnsWhatIsAppendedOnceEvenWhenAppendedTwice)
{
    auto gateway = [](In& in, int, Out& out) {
        auto* value = new types::Double(1, 1);
        out.push_back(value);
        out.push_back(value);
        out.push_back(in[0]);
        return Callable::OK;
    };
    Value argument = doubles(1, 1, {3});
    const long values = kal::ast::liveValues();
    {
        CallResult result = call(+gateway, {argument}, 3);
        ASSERT_FALSE(result.error);
        EXPECT_EQ(result.outputs[0], result.outputs[1]);
        EXPECT_EQ(result.outputs[2], argument);
    }
    EXPECT_EQ(kal::ast::liveValues(), values);  // freed once: a double free would not get here under ASan
}

TEST(ObjectInterface, CallsABrokenContractAnErrorOfItsOwn)
{
    struct Case
    {
        types::Function::GW_FUNC gateway;
        int nout;
        kal::output::Error want;
    };
    const Case cases[] = {
        {[](In&, int, Out&) { return Callable::OK; }, 1, {998, "obj: The gateway gave no value for output 1.\n"}},
        {[](In&, int, Out& out) {
             out.push_back(new types::Double(1, 1));
             out.push_back(nullptr);
             return Callable::OK;
         },
         2, {998, "obj: The gateway gave no value for output 2.\n"}},
        {[](In&, int, Out& out) {
             out.push_back(new types::Double(1, 1));
             return Callable::Error;  // says it failed, reported nothing
         },
         1, {998, "obj: The gateway failed (status 2) without reporting an error.\n"}},
        {[](In&, int, Out& out) -> Callable::ReturnValue {
             out.push_back(new types::Double(1, 1));
             throw std::runtime_error("boom");
         },
         1, {998, "obj: The gateway threw an exception: boom\n"}},
        {[](In&, int, Out& out) {
             out.push_back(new types::Double(1, 1));
             Kalerror(999, "%s: reported", "obj");
             return Callable::Error;
         },
         1, {999, "obj: reported"}},
    };
    const long values = kal::ast::liveValues();
    for (const Case& c : cases)
    {
        CallResult result = call(c.gateway, {}, c.nout, "obj");
        ASSERT_TRUE(result.error);
        EXPECT_EQ(*result.error, c.want);
        EXPECT_TRUE(result.outputs.empty());
    }
    EXPECT_EQ(kal::ast::liveValues(), values);
}

// What a gateway that writes an input's dimensions does to it.
void stretch(types::InternalType* input) { static_cast<types::GenericType*>(input)->getDimsArray()[0] *= 2; }

int rowsOf(const Value& value) { return static_cast<const types::GenericType*>(value.get())->getRows(); }

// A gateway that changed the dimensions of inputs is reported for the first
// it changed, and each input gets back the dimensions it had.
TEST(ObjectInterface, ReportsTheFirstInputWhoseDimensionsTheGatewayChanged)
{
    struct Case
    {
        types::Function::GW_FUNC gateway;
        int reported;
    };
    const Case cases[] = {
        {[](In& in, int, Out&) { stretch(in[0]); return Callable::OK; }, 1},
        {[](In& in, int, Out&) { stretch(in[1]); return Callable::OK; }, 2},
        {[](In& in, int, Out&) { stretch(in[0]); stretch(in[1]); return Callable::OK; }, 1},
    };
    for (const Case& c : cases)
    {
        const Value first = doubles(1, 3);
        const Value second = booleans(2, 2);
        CallResult result = call(c.gateway, {first, second}, 1, "obj");
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->number, 998);
        EXPECT_EQ(result.error->message,
                  "obj: The gateway changed the dimensions of input argument #" + std::to_string(c.reported) + ".\n");
        EXPECT_EQ(rowsOf(first), 1);
        EXPECT_EQ(rowsOf(second), 2);
    }
}

TEST(ObjectInterface, DropsResultsBeyondThoseAskedFor)
{
    auto gateway = [](In&, int, Out& out) {
        out.push_back(new types::Double(1, 1));
        out.push_back(new types::Bool(1, 1));
        return Callable::OK;
    };
    const long values = kal::ast::liveValues();
    {
        CallResult result = call(+gateway, {}, 1);
        ASSERT_FALSE(result.error);
        EXPECT_EQ(result.outputs.size(), 1u);
    }
    EXPECT_EQ(kal::ast::liveValues(), values);
}

TEST(ObjectInterface, MakingAValueIsOneFallibleOperationOfACall)
{
    const long values = kal::ast::liveValues();
    kal::core::armFault(2);
    EXPECT_NO_THROW(types::Double(1, 1));  // outside a call nothing fails, and the fault waits
    kal::core::beginCall();
    EXPECT_NO_THROW(types::Double(1, 1, true));  // one operation, though its constructors delegate
    EXPECT_THROW(types::Bool(1, 1), std::bad_alloc);
    EXPECT_NO_THROW(types::String(1, 1));
    kal::core::endCall();
    EXPECT_TRUE(kal::core::faultFired());
    EXPECT_EQ(kal::core::fallibleOperations(), 3);
    EXPECT_EQ(kal::ast::liveValues(), values);
}

// However a 1x1 real value is made, it is the same value: two dimensions,
// one element kept inline, no imaginary part.
TEST(ObjectInterface, MakesOneSameScalarThroughEachConstructor)
{
    const int square[] = {1, 1};
    const int cube[] = {1, 1, 1};
    const std::vector<std::shared_ptr<types::Double>> scalars = {
        std::make_shared<types::Double>(1, 1),
        std::make_shared<types::Double>(1, 1, false, false),
        std::make_shared<types::Double>(2, square),
        std::make_shared<types::Double>(3, cube),
        kal::api::makeValue<types::Double>(1, 1),
        kal::api::makeValue<types::Double>(7.5),
    };
    for (const auto& scalar : scalars)
    {
        const std::size_t index = static_cast<std::size_t>(&scalar - scalars.data());
        if (index + 1 < scalars.size())  // every maker but the last leaves the element for its maker
        {
            EXPECT_TRUE(scalar->set(0, 7.5)) << index;
        }
        EXPECT_FALSE(scalar->isBool() || scalar->isString()) << index;
        EXPECT_TRUE(scalar->isDouble()) << index;
        EXPECT_EQ(scalar->getDims(), 2) << index;
        EXPECT_EQ(scalar->getRows(), 1) << index;
        EXPECT_EQ(scalar->getCols(), 1) << index;
        EXPECT_EQ(scalar->getSize(), 1) << index;
        EXPECT_EQ(scalar->get(0), 7.5) << index;
        EXPECT_FALSE(scalar->set(1, 0)) << index;
        EXPECT_FALSE(scalar->isComplex()) << index;
        EXPECT_EQ(scalar->getImg(), nullptr) << index;
        // Inline: the element lies within the value itself.
        const auto* begin = reinterpret_cast<const char*>(scalar.get());
        const auto* element = reinterpret_cast<const char*>(scalar->get());
        EXPECT_TRUE(element >= begin && element < begin + sizeof(types::Double)) << index;
    }
}

TEST(ObjectInterface, TracesAScalarMadeHoldingItsElementWithThatElement)
{
    kal::trace::setPrinting(true);
    testing::internal::CaptureStderr();
    kal::trace::begin("probe", "object interface");
    const types::Double made(7.5);
    const types::Double shaped(1, 1);
    kal::trace::end("2 results");
    kal::trace::setPrinting(false);
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_NE(trace.find("  types::Double(7.5) -> value 1\n"
                         "  types::Double(1, 1, false, false) -> value 2\n"),
              std::string::npos)
        << trace;
}

// A value whose making fails at the fault point leaves nothing behind: no
// live count, and its pooled block back on the shelf it came from.
TEST(ObjectInterface, LeavesNothingOfAValueMadeAtTheFaultPoint)
{
    using Making = std::function<void()>;
    const int shape[] = {2, 3, 1, 2, 5};  // more dimensions than are kept inline
    const Making makers[] = {
        [] { kal::api::makeValue<types::Double>(2.5); },
        [] { kal::api::makeValue<types::Double>(1, 1); },
        [] { kal::api::makeValue<types::Double>(1, 1, true, true); },
        [&shape] { kal::api::makeValue<types::Double>(5, shape); },
        [] { kal::api::makeValue<types::Bool>(1, 1); },
        [] { kal::api::makeValue<types::String>(2, 2); },
    };
    for (const Making& make : makers)
    {
        const std::size_t index = static_cast<std::size_t>(&make - makers);
        make();  // outside a call: made and released, its block is now kept on the shelf
        const kal::api::pool::Shelf before = kal::api::pool::shelf;
        const long values = kal::ast::liveValues();
        kal::core::armFault(1);
        kal::core::beginCall();
        EXPECT_THROW(make(), std::bad_alloc) << index;
        kal::core::endCall();
        EXPECT_TRUE(kal::core::faultFired()) << index;
        EXPECT_EQ(kal::core::fallibleOperations(), 1) << index;
        EXPECT_EQ(kal::ast::liveValues(), values) << index;
        EXPECT_TRUE(std::equal(std::begin(before.first), std::end(before.first), kal::api::pool::shelf.first)) << index;
        EXPECT_TRUE(std::equal(std::begin(before.room), std::end(before.room), kal::api::pool::shelf.room)) << index;
    }
}

TEST(ObjectInterface, ReportsAGatewayOutOfMemoryAsTheHostsMemoryError)
{
    auto gateway = [](In&, int, Out& out) -> Callable::ReturnValue {
        out.push_back(new types::Double(1, 1));  // the host's once appended, even if the call then fails
        throw std::bad_alloc();
    };
    const long values = kal::ast::liveValues();
    CallResult result = call(+gateway, {}, 1, "obj");
    ASSERT_TRUE(result.error);
    EXPECT_EQ(*result.error, (kal::output::Error{26, "obj: No more memory.\n"}));
    EXPECT_TRUE(result.outputs.empty());
    EXPECT_EQ(kal::ast::liveValues(), values);
}

}  // namespace
