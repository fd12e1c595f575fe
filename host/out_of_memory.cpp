// Two ends for want of memory come without an exception: the C++ runtime
// terminates when it has no room left even for a std::bad_alloc, and
// jemalloc faults rather than fails when the address space runs out as it
// refills a thread's cache of small blocks. Each is reported as the
// exception would have been; any other terminate or fault stays what it is.
#include "out_of_memory.hxx"

#include <fcntl.h>
#include <libintl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <typeinfo>

#include "error_numbers.hxx"
#include "standard_streams.hxx"

namespace kal
{
namespace
{

// Written from a signal handler: made before it is needed.
char report[256];

// Within this much of its address-space limit, a process that faults has
// run out of it.
constexpr unsigned long long nearTheLimit = 16ULL << 20;

// The process's address space, from /proc/self/statm, with calls a signal
// handler may make; 0 when it cannot be read.
unsigned long long addressSpace()
{
    char text[64] = {};
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    unsigned long long pages = 0;
    for (ssize_t k = 0; k < got && text[k] >= '0' && text[k] <= '9'; ++k) pages = pages * 10 + (text[k] - '0');
    return pages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE));
}

// Whether the process is at its address-space limit, as far as a signal
// handler can tell.
bool atTheLimit()
{
    rlimit limit{};
    return getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
           addressSpace() + nearTheLimit >= limit.rlim_cur;
}

std::terminate_handler runtimeTerminate = nullptr;

[[noreturn]] void terminateOutOfMemory()
{
    const std::type_info* active = abi::__cxa_current_exception_type();
    const bool noRoom = active == nullptr && atTheLimit();  // not even for the exception
    if (!noRoom && (active == nullptr || *active != typeid(std::bad_alloc)))
    {
        runtimeTerminate();
        std::abort();
    }
    reportOutOfMemory();
    _exit(closeStandardStreams(EXIT_FAILURE));
}

#ifdef KALORIX_JEMALLOC
void faultOutOfMemory(int signal, siginfo_t*, void*)
{
    if (atTheLimit())
    {
        const ssize_t ignored = ::write(STDERR_FILENO, report, std::strlen(report));
        (void)ignored;  // nothing more can be said
        _exit(EXIT_FAILURE);
    }
    (void)signal;  // returns to the fault, which the default action now takes
}
#endif

void prepareReport(const char* message)
{
    std::snprintf(report, sizeof report, "error %d: %s", errors::GeneralError, message);
}

}  // namespace

void catchOutOfMemory()
{
    prepareReport("Not enough memory.\n");
    runtimeTerminate = std::set_terminate(terminateOutOfMemory);
#ifdef KALORIX_JEMALLOC  // the sanitizers' allocators, in their builds, fail as they should
    struct sigaction action = {};
    action.sa_sigaction = faultOutOfMemory;
    action.sa_flags = SA_SIGINFO | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, nullptr);
#endif
}

void translateOutOfMemory() { prepareReport(gettext("Not enough memory.\n")); }

void reportOutOfMemory() { std::fputs(report, stderr); }

}  // namespace kal
