// Runs a check in a child process whose address space can barely grow, so
// that a gateway's own large allocation fails for real.
#ifndef TREVAK_TESTS_LITTLE_MEMORY_HXX
#define TREVAK_TESTS_LITTLE_MEMORY_HXX

#include <cstddef>
#include <functional>

namespace trevak::test
{

// True when body, run in a forked child allowed `room` more bytes of address
// space than it has, returned true.
bool withLittleMemory(std::size_t room, const std::function<bool()>& body);

// The address-space limit does not mix with the sanitizers' shadow memory.
constexpr bool kLittleMemoryWorks =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    false;
#else
    true;
#endif

}  // namespace trevak::test

#endif
