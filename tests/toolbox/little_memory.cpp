/*
 * Forks, lowers the address-space limit in the child alone and passes the body's verdict back as
 * an exit code, so the test process keeps its own limit.
 */
#include "little_memory.hxx"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace trevak::test
{
namespace
{

std::size_t addressSpaceInUse()
{
    std::size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace

bool withLittleMemory(std::size_t room, const std::function<bool()>& body)
{
    const pid_t child = fork();
    if (child == 0)
    {
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = addressSpaceInUse() + room;
        const bool passed = setrlimit(RLIMIT_AS, &limit) == 0 && body();
        // _exit skips the exit handlers and stdio buffers inherited from the test process. A child
        // ended by a signal counts as false too.
        _exit(passed ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace trevak::test
