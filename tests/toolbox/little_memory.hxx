// Runs a check in a child process whose address space can barely grow, so
// that a gateway's own large allocation fails for real.
#ifndef TREVAK_TESTS_LITTLE_MEMORY_HXX
#define TREVAK_TESTS_LITTLE_MEMORY_HXX

#include <cstddef>
#include <functional>

#include "sanitized.hxx"

namespace trevak::test
{

// True when body, run in a forked child allowed `room` more bytes of address
// space than it has, returned true.
bool withLittleMemory(std::size_t room, const std::function<bool()>& body);

// The address-space limit does not mix with the sanitizers' shadow memory;
// tools/valgrind-little-memory runs these tests, named InLittleMemory..., with
// leak detection instead.
constexpr bool kLittleMemoryWorks = !KALORIX_SANITIZED;

}  // namespace trevak::test

#endif
