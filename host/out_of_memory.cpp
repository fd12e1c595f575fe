// Two ends for want of memory come without an exception: the C++ runtime
// terminates when it has no room left even for a std::bad_alloc, and
// jemalloc faults rather than fails when the address space runs out as it
// sets up a thread's cache of small blocks (it follows the null pointer it
// got for one). Each is reported as the exception would have been; any
// other terminate or fault stays what it is.
#include "out_of_memory.hxx"

#include <fcntl.h>
#include <libintl.h>
#include <sys/resource.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <typeinfo>

#ifdef KALORIX_JEMALLOC
#include <jemalloc/jemalloc.h>
#include <link.h>
#endif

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
// The executable segments of jemalloc's library, as loaded.
struct CodeRange
{
    std::uintptr_t from = 0;
    std::uintptr_t to = 0;  // past the end
};
constexpr int mostSegments = 4;  // jemalloc's library has one
CodeRange allocatorCode[mostSegments];
int allocatorSegments = 0;

// For dl_iterate_phdr: when the object holds the address *data, records its
// executable segments and stops. The program itself is never taken for the
// allocator: were jemalloc linked into it, a fault in it could not be told
// from one in the host.
int recordIfItHolds(dl_phdr_info* object, std::size_t, void* data)
{
    const auto address = *static_cast<const std::uintptr_t*>(data);
    bool holds = false;
    for (int k = 0; k < object->dlpi_phnum; ++k)
    {
        const ElfW(Phdr)& segment = object->dlpi_phdr[k];
        const std::uintptr_t from = object->dlpi_addr + segment.p_vaddr;
        holds = holds || (segment.p_type == PT_LOAD && address >= from && address - from < segment.p_memsz);
    }
    if (!holds)
    {
        return 0;
    }
    for (int k = 0; k < object->dlpi_phnum && object->dlpi_name[0] != '\0'; ++k)
    {
        const ElfW(Phdr)& segment = object->dlpi_phdr[k];
        if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X) != 0 && allocatorSegments < mostSegments)
        {
            const std::uintptr_t from = object->dlpi_addr + segment.p_vaddr;
            allocatorCode[allocatorSegments++] = {from, from + segment.p_memsz};
        }
    }
    return 1;
}

// The instruction that faulted; 0 where this machine's context is not known here.
std::uintptr_t faultingInstruction(const void* context)
{
    const auto* machine = &static_cast<const ucontext_t*>(context)->uc_mcontext;
#if defined(__x86_64__)
    return static_cast<std::uintptr_t>(machine->gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<std::uintptr_t>(machine->pc);
#else
    (void)machine;
    return 0;
#endif
}

bool inAllocatorCode(std::uintptr_t instruction)
{
    for (int k = 0; k < allocatorSegments; ++k)
    {
        if (instruction >= allocatorCode[k].from && instruction < allocatorCode[k].to)
        {
            return true;
        }
    }
    return false;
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
    std::uintptr_t allocator = reinterpret_cast<std::uintptr_t>(&mallctl);
    dl_iterate_phdr(recordIfItHolds, &allocator);
#endif
}

void translateOutOfMemory() { prepareReport(gettext("Not enough memory.\n")); }

void reportOutOfMemory()
{
    const ssize_t ignored = ::write(STDERR_FILENO, report, std::strlen(report));
    (void)ignored;  // the exit status says it all the same
}

// The fault jemalloc makes follows a null pointer (to the first page, which
// is never mapped), in its own code, with the process at its limit: a fault
// that fails any of these is a crash.
bool allocatorOutOfAddressSpace(const siginfo_t& fault, const void* context)
{
#ifdef KALORIX_JEMALLOC
    const auto address = reinterpret_cast<std::uintptr_t>(fault.si_addr);
    return fault.si_signo == SIGSEGV && fault.si_code == SEGV_MAPERR && context != nullptr &&
           address < static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE)) &&
           inAllocatorCode(faultingInstruction(context)) && atTheLimit();
#else
    (void)fault;
    (void)context;
    return false;
#endif
}

}  // namespace kal
