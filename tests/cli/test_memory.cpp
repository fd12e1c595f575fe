// What the real kalorix keeps of a large value once it is released: the
// allocator keeps freed pages for the next call for a few seconds
// (host/allocator.c), then gives back what was not taken again. Here it is
// asked to give them back at once, so that what is read is what a session
// keeps once those seconds have passed, with no test waiting for them.
#include <sys/types.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "kalorix_process.hxx"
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

}  // namespace
