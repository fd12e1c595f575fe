// The host heap, fault injection and the error output, directly.
#include <gtest/gtest.h>

#include <thread>

#include "core/core.hxx"
#include "heap.h"
#include "kalerror.h"
#include "output_stream/error_slot.hxx"

namespace
{

TEST(HostHeap, CountsWhatIsOutstanding)
{
    // Counts are compared with this start, since blocks taken before the test may still be out.
    const std::size_t before = kal::core::heapOutstanding();
    char* first = MyHeapAlloc(10, "test", __LINE__);
    char* empty = MyHeapAlloc(0, "test", __LINE__);
    ASSERT_NE(first, nullptr);
    // A request for 0 bytes still gives a block, which counts and has to be freed like any other;
    // freeing null changes no count.
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(kal::core::heapOutstanding(), before + 2);
    MyHeapFree(first, "test", __LINE__);
    MyHeapFree(empty, "test", __LINE__);
    MyHeapFree(nullptr, "test", __LINE__);
    EXPECT_EQ(kal::core::heapOutstanding(), before);
}

TEST(HostHeap, KeepsABlockItNeverGave)
{
    int stranger = 0;
    const std::size_t before = kal::core::heapOutstanding();
    testing::internal::CaptureStderr();
    MyHeapFree(&stranger, "test", 7);  // freeing it would corrupt the heap
    EXPECT_NE(testing::internal::GetCapturedStderr().find("test:7"), std::string::npos);
    EXPECT_EQ(kal::core::heapOutstanding(), before);
}

// A scope directs allocations to its account and narrows heapOutstanding to it; outside a scope
// the total covers both accounts. A block stays with the account it was taken in, wherever it is
// freed.
TEST(HostHeap, CountsEachBlockInTheAccountItWasTakenIn)
{
    const std::size_t everything = kal::core::heapOutstanding();
    kal::core::HeapAccount first;
    kal::core::HeapAccount second;
    char* a = nullptr;
    char* b = nullptr;
    {
        kal::core::HeapScope inFirst(first);
        a = MyHeapAlloc(8, "test", __LINE__);
        {
            kal::core::HeapScope inSecond(second);
            b = MyHeapAlloc(8, "test", __LINE__);
            // 1, not 2: a belongs to the outer scope's account.
            EXPECT_EQ(kal::core::heapOutstanding(), 1u);
        }
        EXPECT_EQ(kal::core::heapOutstanding(), 1u);  // first again, once second's scope ended
    }
    EXPECT_EQ(first.outstanding(), 1u);
    EXPECT_EQ(second.outstanding(), 1u);
    EXPECT_EQ(kal::core::heapOutstanding(), everything + 2);
    // Joined at once, so that the free is done before the counts are read.
    std::thread([&] { MyHeapFree(a, "test", __LINE__); }).join();  // given back on another thread, in no scope
    EXPECT_EQ(first.outstanding(), 0u);
    EXPECT_EQ(second.outstanding(), 1u);
    MyHeapFree(b, "test", __LINE__);
    EXPECT_EQ(second.outstanding(), 0u);
    EXPECT_EQ(kal::core::heapOutstanding(), everything);
}

TEST(HostHeap, KeepsCountingWhatAClosedAccountStillHeld)
{
    const std::size_t everything = kal::core::heapOutstanding();
    char* kept = nullptr;
    {
        // Declared before the scope, so it outlives it; both end at the closing brace with the
        // block still out, and the total goes on counting it.
        kal::core::HeapAccount account;
        kal::core::HeapScope scope(account);
        kept = MyHeapAlloc(8, "test", __LINE__);
    }
    EXPECT_EQ(kal::core::heapOutstanding(), everything + 1);
    MyHeapFree(kept, "test", __LINE__);  // must not reach the account that is gone (ASan would say)
    EXPECT_EQ(kal::core::heapOutstanding(), everything);
}

TEST(FaultInjection, FailsTheArmedOperationOfTheNextCallOnly)
{
    // The second fallible operation of the next call is to fail: of the three allocations below,
    // only the middle one returns null.
    kal::core::armFault(2);
    EXPECT_FALSE(kal::core::injectFault());  // outside a call nothing fails
    kal::core::beginCall();
    char* first = MyHeapAlloc(1, "test", __LINE__);
    char* second = MyHeapAlloc(1, "test", __LINE__);
    char* third = MyHeapAlloc(1, "test", __LINE__);
    kal::core::endCall();
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);
    EXPECT_TRUE(kal::core::faultFired());
    // The failed allocation counts as an operation too.
    EXPECT_EQ(kal::core::fallibleOperations(), 3);
    MyHeapFree(first, "test", __LINE__);
    MyHeapFree(third, "test", __LINE__);

    kal::core::beginCall();  // the next call runs unarmed
    char* again = MyHeapAlloc(1, "test", __LINE__);
    kal::core::endCall();
    EXPECT_NE(again, nullptr);
    EXPECT_FALSE(kal::core::faultFired());
    MyHeapFree(again, "test", __LINE__);
}

TEST(ErrorOutput, FormatsTheFirstReportAndKeepsIt)
{
    // Empties the slot: a report left by an earlier test would be kept in place of the one below.
    kal::output::takeError();
    Kalerror(999, "%s: #%d of %s", "f", 2, "a long enough text to need more than any small buffer would hold");
    Kalerror(77, "later");
    std::optional<kal::output::Error> error = kal::output::takeError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->number, 999);
    EXPECT_EQ(error->message, "f: #2 of a long enough text to need more than any small buffer would hold");
    // Taking the error cleared the slot, and the later report was dropped, not queued behind the
    // first.
    EXPECT_FALSE(kal::output::takeError());
}

}  // namespace
