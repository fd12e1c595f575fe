// Sessions on several threads at once: each gets its own results, errors,
// faults and heap count while another thread loads the toolbox again and
// again, and a function registered anew stays alive for the calls running it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <semaphore>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ast/live_values.hxx"
#include "context.hxx"
#include "core/core.hxx"
#include "heap.h"
#include "interp/session.hxx"

namespace
{

using kal::interp::Session;
using types::Callable;
using types::InternalType;

// Puts several sessions to work at once and checks that none disturbs another. In the first test,
// workers run the same cases in different orders while another thread reloads the toolbox; each
// worker collects its faults, and the main thread compares them after joining. The second test
// follows heap blocks that a function leaves out, per session and for the whole process. The third
// replaces a function during a call, with two semaphores fixing the order of events.
const char loader[] = TREVAK_TOOLBOX_DIR "/loader.kal";

// A session with the streams it writes to.
struct Console
{
    std::ostringstream out;
    std::ostringstream err;
    // Declared after the streams it is given, so it is built after them and destroyed before them.
    Session session{out, err};
};

struct Case
{
    std::string statement;                 // assigns r unless it fails
    // Stays empty in the cases that expect an error.
    std::vector<double> elements;          // of r
    std::optional<kal::output::Error> error = std::nullopt;
};

// Every family: stack, value, object, the Fortran sum and the substring
// search, with the failures a session must keep to itself.
std::vector<Case> everyFamily()
{
    const double pi = 3.141592653589793;
    // The inject_fault cases arm a failure and make the call in one statement. A fault that went
    // to another session would show twice: as an unexpected error there and as a missing one here.
    return {
        {"r = c_sum(3, 8)", {11}},
        {"r = c_sub(3, 8)", {-5}},
        {"r = c_multiplybypi([1 2])", {pi, 2 * pi}},
        {"[r, n] = foo([1 2], [true false])", {2, 4}},
        {"r = c_sum6(3, 8)", {11}},
        {"r = c_sub6(3, 8)", {-5}},
        {"r = c_multiplybypi6([1 2])", {pi, 2 * pi}},
        {"[r, n] = foo6([1 2], [true false])", {2, 4}},
        {"r = cpp_sum(3, 8)", {11}},
        {"r = cpp_sub(3, 8)", {-5}},
        {"r = cpp_multiplybypi([1 2])", {pi, 2 * pi}},
        {"[r, n] = cpp_foo([1 2], [true false])", {2, 4}},
        {"r = fortran_sum(2, 3)", {5}},
        {"r = cpp_find(\"hello world\", \"world\")", {6}},
        {"r = c_error(1)", {}, {{999, "c_error: Yeah! 1 is a good number of arguments but I prefer fail, sorry.\n"}}},
        {"r = c_error6()", {}, {{999, "cerror6: I'm waiting for only one argument.\n"}}},
        {"r = cpp_error(1)", {}, {{999, "cerror: Yeah! 1 is a good number of arguments but I prefer fail, sorry.\n"}}},
        {"inject_fault(1); r = cpp_sum(3, 8)", {}, {{26, "cpp_sum: No more memory.\n"}}},
        {"inject_fault(5); r = c_sum(3, 8)", {}, {{26, "c_sum: No more memory for the variable at position 3."}}},
        // The search's own buffer fails: it must give back what it took before.
        {"inject_fault(7); r = cpp_find(\"hello world\", \"world\")", {}, {{999, "cpp_find: No more memory.\n"}}},
    };
}

// What went wrong in one run of c, or nothing.
std::optional<std::string> fault(Console& console, const Case& c)
{
    // Clears r, so that a value from the case before cannot pass for this one's result, nor look
    // like a result despite an error.
    console.session.setVariable("r", nullptr);
    const bool clean = console.session.run(c.statement + ";");
    // Looked at before the outcome, so blocks kept by a failing call are reported as well.
    if (console.session.heap().outstanding() != 0)
    {
        return c.statement + ": host heap blocks not given back";
    }
    const kal::api::Value r = console.session.variable("r");
    if (c.error)
    {
        // Both parts are needed: the run must have failed, and its error must be exactly the one
        // expected.
        if (clean || console.session.lastError() != c.error)
        {
            return c.statement + ": not the error expected";
        }
        return r == nullptr ? std::nullopt : std::optional<std::string>(c.statement + ": a result despite the error");
    }
    // Null both when r was never assigned and when it holds something other than a Double. The
    // pointer borrows from r, which has to outlive it.
    const auto* d = dynamic_cast<const types::Double*>(r.get());
    if (!clean || d == nullptr)
    {
        return c.statement + ": failed: " + console.err.str();
    }
    // Given both ends of each range, std::equal also rejects a different number of elements. The
    // values must match exactly, without a tolerance.
    if (!std::equal(d->get(), d->get() + d->getSize(), c.elements.begin(), c.elements.end()))
    {
        return c.statement + ": a wrong result";
    }
    return std::nullopt;
}

TEST(Threads, SessionsKeepTheirResultsAndHeapsWhileTheToolboxIsLoadedAgain)
{
    {
        // The inner block ends this session before the counts below are taken, while its loading
        // gives the workers their functions from the start.
        Console first;
        ASSERT_TRUE(first.session.runFile(loader)) << first.err.str();
    }
    // Both counts are taken after a first load, so that what the registered functions keep does
    // not look like a leak at the end.
    const long values = kal::ast::liveValues();
    const std::size_t processBlocks = kal::core::heapOutstanding();
    const std::vector<Case> cases = everyFamily();
    constexpr int workers = 4;
    // With 20 cases, 4 workers and 150 rounds make 12000 runs.
    constexpr int rounds = 150;

    // Set to the full count before any thread starts, so the reloader cannot see 0 too early.
    std::atomic<int> running{workers};
    // Sized in advance, one list for each worker. Each thread writes only to its own list, and the
    // main thread reads them after the joins, so no lock is needed.
    std::vector<std::vector<std::string>> faults(workers);
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
    {
        // w is copied because the loop goes on changing it. The rest is shared by reference and
        // outlives the threads, which are joined below.
        threads.emplace_back([&, w] {
            Console console;
            for (int round = 0; round < rounds; ++round)
            {
                for (std::size_t k = 0; k < cases.size(); ++k)
                {
                    // Worker 3 starts at case 3 and comes back to case 0 at k = 17.
                    const Case& c = cases[(k + static_cast<std::size_t>(w)) % cases.size()];  // not in step
                    if (std::optional<std::string> found = fault(console, c))
                    {
                        faults[static_cast<std::size_t>(w)].push_back(*found);
                    }
                }
            }
            --running;
        });
    }
    int loads = 0;
    std::vector<std::string> loadFaults;
    std::thread reloader([&] {
        // Loads for as long as a worker runs, and at least three times even if the workers finish
        // first.
        while (running > 0 || loads < 3)
        {
            Console console;
            if (!console.session.runFile(loader))
            {
                loadFaults.push_back(console.err.str());
            }
            ++loads;
        }
    });
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    reloader.join();

    for (int w = 0; w < workers; ++w)
    {
        EXPECT_EQ(faults[static_cast<std::size_t>(w)], std::vector<std::string>{}) << "session " << w;
    }
    EXPECT_EQ(loadFaults, std::vector<std::string>{});
    // By now every worker and reloader session has ended with its thread, so anything above the
    // first count was left behind.
    EXPECT_EQ(kal::ast::liveValues(), values) << "values not released";
    EXPECT_EQ(kal::core::heapOutstanding(), processBlocks) << "blocks not given back";
}

// ---- a block left out, and a function replaced while it runs ---------------------

std::atomic<char*> leftOut{nullptr};

Callable::ReturnValue leaveABlockOut(std::vector<InternalType*>&, int, std::vector<InternalType*>& out)
{
    // Keeps the pointer in a global, since the caller gets only the Double and the test must free
    // the block itself.
    leftOut = MyHeapAlloc(8, __FILE__, __LINE__);
    out.push_back(new types::Double(1, 1));
    return Callable::OK;
}

TEST(Threads, ABlockCountsOnlyInTheSessionThatTookIt)
{
    symbol::Context::getInstance()->addFunction(
        types::Function::createFunction(L"leave_a_block_out", leaveABlockOut, L"tests"));
    const std::size_t processBlocks = kal::core::heapOutstanding();
    Console taker;
    Console other;
    // Each thread is joined at once, so the two calls never overlap and leftOut holds one pointer
    // at a time. The exchange takes it out before the second call stores its own.
    std::thread([&] { EXPECT_TRUE(taker.session.run("leave_a_block_out();")) << taker.err.str(); }).join();
    char* taken = leftOut.exchange(nullptr);
    std::thread([&] { EXPECT_TRUE(other.session.run("leave_a_block_out();")) << other.err.str(); }).join();
    char* otherBlock = leftOut.exchange(nullptr);

    EXPECT_EQ(taker.session.heap().outstanding(), 1u);
    EXPECT_EQ(other.session.heap().outstanding(), 1u);
    EXPECT_EQ(kal::core::heapOutstanding(), processBlocks + 2);  // outside a session: all of them
    MyHeapFree(otherBlock, __FILE__, __LINE__);  // on another thread than the one that took it
    // The free lowers the count of the session that took the block, wherever it is called from;
    // the other session keeps its 1.
    EXPECT_EQ(other.session.heap().outstanding(), 0u);
    EXPECT_EQ(taker.session.heap().outstanding(), 1u);
    MyHeapFree(taken, __FILE__, __LINE__);
    EXPECT_EQ(taker.session.heap().outstanding(), 0u);
    EXPECT_EQ(kal::core::heapOutstanding(), processBlocks);
    symbol::Context::getInstance()->removeFunction(L"leave_a_block_out");
}

std::binary_semaphore entered{0};
std::binary_semaphore released{0};

Callable::ReturnValue waitForRelease(std::vector<InternalType*>&, int, std::vector<InternalType*>& out)
{
    // Tells the test that the call is inside this function, then holds it there until the test
    // lets it go.
    entered.release();
    released.acquire();
    out.push_back(new types::Double(1, 1));
    return Callable::OK;
}

Callable::ReturnValue replacement(std::vector<InternalType*>&, int, std::vector<InternalType*>&)
{
    // Fails on purpose: if the held call ran this function instead of the first one, clean would
    // be false.
    return Callable::Error;
}

TEST(Threads, AFunctionRegisteredAgainLivesUntilItsCallsReturn)
{
    auto* registry = symbol::Context::getInstance();
    registry->addFunction(types::Function::createFunction(L"held", waitForRelease, L"tests"));
    // A weak pointer, so that the test does not itself keep the function alive.
    std::weak_ptr<types::Function> first = registry->getFunction(L"held");
    // Optional, so that the session can be ended before the last check.
    std::optional<Console> caller(std::in_place);
    bool clean = false;
    std::thread call([&] { clean = caller->session.run("held();"); });
    // Without this wait the name could be replaced before the call looks it up, and the call would
    // then run the replacement.
    entered.acquire();

    registry->addFunction(types::Function::createFunction(L"held", replacement, L"tests"));
    EXPECT_FALSE(first.expired()) << "destroyed while a call runs it";
    // Has to come before the join, which would otherwise wait forever for a call that is still
    // held.
    released.release();
    call.join();

    EXPECT_TRUE(clean) << caller->err.str();
    caller.reset();  // a session may keep what it called until it calls the name again or ends
    EXPECT_TRUE(first.expired()) << "kept after the session that called it ended";
    registry->removeFunction(L"held");
}

}  // namespace
