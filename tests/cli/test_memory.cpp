// What the real kalorix does with the memory its statements free: the pages
// a statement takes stay kept for the statements to come, whatever else ran
// between them, and what no statement has taken for a few seconds is given
// back while the session goes on (host/interp/freed_memory.cpp). The tests
// run as long as the session's rule needs to show, on its own clock. An
// allocation that would fail gets what is kept back first.
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "interp/session.hxx"
#include "kalorix_process.hxx"
#include "toolbox_session.hxx"
#include "../toolbox/little_memory.hxx"
#include "sanitized.hxx"

namespace
{

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

constexpr std::size_t MiB = std::size_t{1} << 20;
// The pages of the smaller result of a gateway at 1e7 elements (logicals,
// 40 MB): what a call that wrote a result fresh faulted in at least.
constexpr long freshResult = 10000000 * sizeof(int) / 4096;

// A line of /proc/PID/status, in bytes: VmRSS (resident now) or VmHWM (at most).
std::size_t memory(pid_t pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
    {
        if (line.starts_with(field + ":"))
        {
            return std::stoull(line.substr(field.size() + 1)) * 1024;  // in kB
        }
    }
    return 0;
}

// Minor page faults of a process so far: field 10 of /proc/PID/stat.
long minorFaults(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));  // past the name, which may hold blanks
    std::string field;
    for (int k = 0; k < 7; ++k)
    {
        fields >> field;
    }
    long faults = 0;
    fields >> faults;
    return faults;
}

// Minor page faults of the calling thread so far.
long threadMinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// Runs code over and over for a while; false once a run failed.
template <typename Run>
bool runFor(Clock::duration time, Run run)
{
    for (const auto end = Clock::now() + time; Clock::now() < end;)
    {
        if (!run())
        {
            return false;
        }
    }
    return true;
}

// Small work, a statement every tenth of a second: the session acts on
// its free pages only as its statements run.
bool smallWork(trevak::test::RunningKalorix& kalorix)
{
    std::this_thread::sleep_for(milliseconds(100));
    return kalorix.run("z = c_sum(1, 2);\n");
}

// Each element-wise gateway in turn on values of 1e7 elements, then of half
// as many: results of 80 and 40 MB, or 40 and 20 MB, and as much scratch for
// the stack gateways, each statement taking blocks the others freed, of
// other sizes, so that more is free than one statement takes. Over three
// periods of the session's bookkeeping, with a spell of small work shorter
// than one between them, no call writes a fresh result: the pages the
// statements take stay kept (giving them back once a second, once more is
// free than one statement took, or after two seconds without a statement
// that took them, writes results fresh again and again).
TEST(Memory, StatementsTakingOtherSizesInTurnWriteNoFreshPages)
{
    if (KALORIX_SANITIZED)
    {
        GTEST_SKIP() << "the sanitizers' allocators keep freed memory aside on purpose";
    }
    trevak::test::RunningKalorix kalorix;
    ASSERT_TRUE(kalorix.run("x = ones(1, 10000000); b = true(1, 10000000);\n"
                            "u = ones(1, 5000000); c = true(1, 5000000);\n"));
    const std::string large =
        "y = c_multiplybypi(x);\ny = c_multiplybypi6(x);\ny = cpp_multiplybypi(x);\n"
        "[d, n] = foo(x, b);\n[d, n] = foo6(x, b);\n[d, n] = cpp_foo(x, b);\n";
    std::string half = large;
    for (const auto& [name, other] : {std::pair{"x", "u"}, {"b", "c"}, {"y", "w"}, {"d", "e"}, {"n", "m"}})
    {
        half = trevak::test::substitute(half, name, other);
    }
    const std::string turn = large + half;
    for (int warmUp = 0; warmUp < 4; ++warmUp)  // the blocks the calls take in turn settle
    {
        ASSERT_TRUE(kalorix.run(turn));
    }
    const long before = minorFaults(kalorix.pid());
    const auto turns = [&] { return kalorix.run(turn); };
    ASSERT_TRUE(runFor(seconds(5), turns));
    ASSERT_TRUE(runFor(milliseconds(2500), [&] { return smallWork(kalorix); }));
    ASSERT_TRUE(runFor(seconds(5), turns));
    // A block split at a new place may bring pages no call wrote before, up
    // to a few thousand at the ends of blocks.
    EXPECT_LT(minorFaults(kalorix.pid()) - before, freshResult);
    const trevak::test::Run run = kalorix.finish();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
}

// Values of 240 MB and more made and released, then small work: what no
// statement has taken for a few seconds is back within ten seconds of the
// session's work, whether that work follows at once or after the session
// stood idle for longer than it remembers a statement (it acts only while
// statements run).
TEST(Memory, ALargeValueReleasedIsGivenBackWithinTenSecondsOfWork)
{
    if (KALORIX_SANITIZED)
    {
        GTEST_SKIP() << "the sanitizers' allocators keep freed memory on purpose";
    }
    struct Case
    {
        const char* session;
        Clock::duration idle;
    };
    const Case cases[] = {{"working on at once", seconds(0)}, {"idle, then working", seconds(9)}};
    // Each makes and releases values of 240 MB, and the stack gateways
    // scratch storage of their own.
    const char* const statements[] = {
        "x = ones(1, 30000000); y = c_multiplybypi(x);",
        "x = ones(1, 30000000); y = c_multiplybypi6(x);",
        "x = ones(1, 30000000); y = cpp_multiplybypi(x);",
        "x = ones(1, 30000000); b = true(1, 30000000); [d, n] = foo(x, b);",
        "x = ones(1, 30000000); b = true(1, 30000000); [d, n] = foo6(x, b);",
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.session);
        trevak::test::RunningKalorix kalorix;
        ASSERT_TRUE(kalorix.run("z = c_sum(1, 2);\n"));
        const std::size_t before = memory(kalorix.pid(), "VmRSS");
        for (const char* statement : statements)
        {
            ASSERT_TRUE(kalorix.run(std::string(statement) + "\nx = 0; b = 0; y = 0; d = 0; n = 0;\n"));
        }
        EXPECT_GE(memory(kalorix.pid(), "VmHWM"), before + 480 * MiB);  // the values were there
        std::this_thread::sleep_for(c.idle);
        const auto working = Clock::now();
        while (memory(kalorix.pid(), "VmRSS") > before + 64 * MiB && Clock::now() < working + seconds(10))
        {
            ASSERT_TRUE(smallWork(kalorix));
        }
        EXPECT_LE(memory(kalorix.pid(), "VmRSS"), before + 64 * MiB);
        const trevak::test::Run run = kalorix.finish();
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
    }
}

// A session in this process with the toolbox loaded.
struct Console
{
    Console() { loaded = session.runFile(TREVAK_TOOLBOX_DIR "/loader.kal"); }
    std::ostringstream out;
    std::ostringstream err;
    kal::interp::Session session{out, err};
    bool loaded = false;
};

// Two sessions, each on a thread of its own, which the allocator serves from
// an arena of its own: while one releases a large value and goes on with
// small work, so that it gives its free pages back, the other repeats a
// large statement and writes no fresh pages (giving back every thread's
// free pages, or counting what the statements of every thread took as one
// thread's, fails one or the other).
TEST(Memory, SessionsOnTwoThreadsEachKeepWhatTheirOwnStatementsTake)
{
    if (KALORIX_SANITIZED)
    {
        GTEST_SKIP() << "the sanitizers' allocators keep freed memory aside on purpose";
    }
    std::atomic<bool> warm = false;
    std::atomic<bool> done = false;
    long repeatedFaults = -1;
    std::thread repeating([&] {
        Console console;
        const auto runs = [&](const std::string& code) {
            const bool ran = console.session.run(code);
            EXPECT_TRUE(ran) << console.err.str();
            return ran;
        };
        if (!console.loaded || !runs("x = ones(1, 10000000); b = true(1, 10000000);"))
        {
            warm = done = true;
            return;
        }
        for (int warmUp = 0; warmUp < 4; ++warmUp)
        {
            runs("[d, n] = foo(x, b);");
        }
        warm = true;
        const long before = threadMinorFaults();
        while (!done && runs("[d, n] = foo(x, b);"))
        {
        }
        repeatedFaults = threadMinorFaults() - before;
    });
    while (!warm)
    {
        std::this_thread::sleep_for(milliseconds(10));
    }
    Console console;
    ASSERT_TRUE(console.loaded) << console.err.str();
    ASSERT_TRUE(console.session.run("v = ones(1, 40000000); v = 0;")) << console.err.str();
    const std::size_t holding = memory(getpid(), "VmRSS");
    const bool worked = runFor(seconds(11), [&] {
        std::this_thread::sleep_for(milliseconds(100));
        return console.session.run("z = c_sum(1, 2);");
    });
    const std::size_t after = memory(getpid(), "VmRSS");
    done = true;
    repeating.join();
    EXPECT_TRUE(worked) << console.err.str();
    EXPECT_LE(after + 256 * MiB, holding);  // the 320 MB value's pages went back
    EXPECT_GE(repeatedFaults, 0);
    EXPECT_LT(repeatedFaults, freshResult);
}

// Under an address-space limit, a statement that needs most of it runs
// after another freed a large value: the pages the session keeps for the
// statements to come are given back before an allocation fails, whether it
// makes a value (through operator new) or a host heap block (cpp_find's copy
// of its text). While they are kept, the first script needs 849 MiB and the
// second 383 MiB; once they are given back, 535 and 268 MiB. In the second,
// x and y, kept apart by w, are each too small for the block, which cpp_find
// takes before its own copy of the text: 323 MiB if the host heap did not
// have them given back.
TEST(Memory, FreedMemoryGoesBackBeforeAnAllocationFails)
{
    if (!trevak::test::kLittleMemoryWorks)
    {
        GTEST_SKIP() << "an address-space limit does not mix with the sanitizers";
    }
    struct Case
    {
        const char* allocation;
        std::string script;
        std::size_t limit;
        const char* out;
    };
    const Case cases[] = {
        {"a value", "x = ones(1, 40000000);\nx = 0;\ny = ones(1, 60000000);\nc_sum(1, 2)\n", 700 * MiB, "ans = 3\n"},
        {"a host heap block",
         "s = \"" + std::string(60000000, 'a') +
             "\";\nx = ones(1, 7000000);\nw = ones(1, 7000000);\ny = ones(1, 7000000);\nx = 0;\ny = 0;\ncpp_find(s, \"b\")\n",
         295 * MiB, "ans = -1\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.allocation);
        const trevak::test::Run run = trevak::test::kalorix({"-"}, c.script, trevak::test::untranslatedEnvironment,
                                                            trevak::test::addressSpace(c.limit));
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
    }
}

}  // namespace
