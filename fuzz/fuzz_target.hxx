// The two entry points of a libFuzzer target, also called by the replay of
// kept inputs in the ordinary test suite.
#ifndef TREVAK_FUZZ_TARGET_HXX
#define TREVAK_FUZZ_TARGET_HXX

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

#include <string>

namespace trevak::fuzz
{
// What the input is for, as a kept input's name begins with it ("NAME_..."),
// or empty when the target reads no such thing: the replay checks that each
// kept input still does what it was kept for.
std::string inputSubject(const std::uint8_t* data, std::size_t size);
}

#endif
