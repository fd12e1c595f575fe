// Runs a check in a child process whose address space can barely grow, so
// that a gateway's own large allocation fails for real.
#ifndef TREVAK_TESTS_LITTLE_MEMORY_HXX
#define TREVAK_TESTS_LITTLE_MEMORY_HXX

#include <sys/resource.h>
#include <valgrind/valgrind.h>

#include <cstddef>
#include <functional>

#include "sanitized.hxx"

namespace trevak::test
{

// True when body, run in a forked child allowed `room` more bytes of address
// space than it has, returned true.
bool withLittleMemory(std::size_t room, const std::function<bool()>& body);

// For a child that execs (trevak::test::kalorix's inChild): the whole
// address space it may have, as `ulimit -v` sets it, so that memory runs out
// for real wherever it is taken, the program's start included.
inline std::function<void()> addressSpace(rlim_t bytes)
{
    return [bytes] {
        const rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_AS, &limit);
    };
}

// The address-space limit does not mix with the sanitizers' shadow memory;
// tools/valgrind-little-memory runs these tests, named InLittleMemory..., with
// leak detection instead.
constexpr bool kLittleMemoryWorks = !KALORIX_SANITIZED;

// Whether the room a limit leaves is the program's alone: valgrind's own
// memory takes from it too, so that a test counting on all of it cannot run
// there (valgrind's leak check sees what such a test looks for).
inline bool roomIsTheProgramsOwn() { return !RUNNING_ON_VALGRIND; }

}  // namespace trevak::test

#endif
