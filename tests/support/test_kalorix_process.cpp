// What a test takes of a child's output is bounded: a child that writes
// without end is ended at the cap, and the test that ran it fails saying so.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include "kalorix_process.hxx"

namespace
{

using trevak::test::captureCap;

// In the child, in place of kalorix: blanks on fd without end.
std::function<void()> blanksForever(int fd)
{
    return [fd] {
        const std::string blanks(4096, ' ');
        for (;;)
        {
            if (write(fd, blanks.data(), blanks.size()) < 0)
            {
                _exit(126);
            }
        }
    };
}

TEST(ChildOutput, AChildThatWritesWithoutEndIsEndedAtTheCap)
{
    struct Case
    {
        int fd;
        const char* reported;
    };
    const Case cases[] = {
        {STDOUT_FILENO, "wrote more than 67108864 bytes to its standard output: the cap was reached"},
        {STDERR_FILENO, "wrote more than 67108864 bytes to its standard error: the cap was reached"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fd);
        trevak::test::Run run;
        EXPECT_NONFATAL_FAILURE(run = trevak::test::kalorix({"-e", "disp(1)"}, "", {}, blanksForever(c.fd)),
                                c.reported);
        EXPECT_EQ(run.status, -1);  // ended, not exited
        EXPECT_EQ((c.fd == STDOUT_FILENO ? run.out : run.err).size(), captureCap);
    }
}

// Output up to the cap is taken whole, from a child that exits on its own
// while a process it started still holds its streams open.
TEST(ChildOutput, IsTakenWholeUpToTheCap)
{
    const trevak::test::Run run = trevak::test::run(
        {"/bin/sh", "-c", "head -c 67108864 /dev/zero | tr '\\0' x; echo done >&2; sleep 5 & exit 3"});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, std::string(captureCap, 'x'));
    EXPECT_EQ(run.err, "done\n");
}

}  // namespace
