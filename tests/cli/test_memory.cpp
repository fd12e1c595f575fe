// What the real kalorix does with the memory its statements free: a
// repeated call finds its blocks in place (no page of it is new), and a
// large value released is given back. A session gives back what no
// statement has needed for a few seconds (host/interp/freed_memory.cpp);
// the second test asks the allocator to give freed pages back at once, so
// that what is read is what a session keeps once those seconds have passed,
// with no test waiting for them. An allocation that would fail gets what is
// kept back first.
#include <sys/types.h>

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "kalorix_process.hxx"
#include "../toolbox/little_memory.hxx"
#include "sanitized.hxx"

namespace
{

constexpr std::size_t MiB = std::size_t{1} << 20;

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

TEST(Memory, ARepeatedCallWritesNoFreshPages)
{
    if (KALORIX_SANITIZED)
    {
        GTEST_SKIP() << "the sanitizers' allocators keep freed memory aside on purpose";
    }
    trevak::test::RunningKalorix kalorix;
    ASSERT_TRUE(kalorix.run("x = ones(1, 10000000); b = true(1, 10000000);\n"));
    // Results of 80 and 40 MB a call, and as much scratch for the stack gateways.
    const char* const statements[] = {
        "y = c_multiplybypi(x);", "y = c_multiplybypi6(x);", "y = cpp_multiplybypi(x);",
        "[d, n] = foo(x, b);",    "[d, n] = foo6(x, b);",    "[d, n] = cpp_foo(x, b);",
    };
    for (const char* statement : statements)
    {
        SCOPED_TRACE(statement);
        const std::string line = std::string(statement) + "\n";
        for (int warmUp = 0; warmUp < 4; ++warmUp)  // the blocks the calls take in turn settle
        {
            ASSERT_TRUE(kalorix.run(line));
        }
        const long before = minorFaults(kalorix.pid());
        for (int call = 0; call < 5; ++call)
        {
            ASSERT_TRUE(kalorix.run(line));
        }
        // One fresh result is 9,766 pages or more; a page of the allocator's own may come.
        EXPECT_LT(minorFaults(kalorix.pid()) - before, 20);
    }
    const trevak::test::Run run = kalorix.finish();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
}

TEST(Memory, ALargeValueReleasedIsGivenBackOnceTheAllocatorPurges)
{
    if (KALORIX_SANITIZED)
    {
        GTEST_SKIP() << "the sanitizers' allocators keep freed memory on purpose";
    }
    trevak::test::RunningKalorix kalorix({"-"}, {{"MALLOC_CONF", "dirty_decay_ms:0"}});
    ASSERT_TRUE(kalorix.run("z = c_sum(1, 2);\n"));
    const std::size_t before = memory(kalorix.pid(), "VmRSS");
    // Each makes and releases values of 240 MB, and the stack gateways
    // scratch storage of their own; small work goes on after.
    const char* const statements[] = {
        "x = ones(1, 30000000); y = c_multiplybypi(x);",
        "x = ones(1, 30000000); y = c_multiplybypi6(x);",
        "x = ones(1, 30000000); y = cpp_multiplybypi(x);",
        "x = ones(1, 30000000); b = true(1, 30000000); [d, n] = foo(x, b);",
        "x = ones(1, 30000000); b = true(1, 30000000); [d, n] = foo6(x, b);",
    };
    for (const char* statement : statements)
    {
        SCOPED_TRACE(statement);
        ASSERT_TRUE(kalorix.run(std::string(statement) + "\nx = 0; b = 0; y = 0; d = 0; n = 0;\nz = c_sum(1, 2);\n"));
        EXPECT_LE(memory(kalorix.pid(), "VmRSS"), before + 64 * MiB);
    }
    EXPECT_GE(memory(kalorix.pid(), "VmHWM"), before + 480 * MiB);  // the values were there
    const trevak::test::Run run = kalorix.finish();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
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
