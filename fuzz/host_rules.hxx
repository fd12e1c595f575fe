// What the fuzz targets share: the toolbox loaded once, and the host's rules
// checked after each input. A broken rule ends the process with its reason,
// which libFuzzer records as a finding and the replay as a failed test.
#ifndef TREVAK_FUZZ_HOST_RULES_HXX
#define TREVAK_FUZZ_HOST_RULES_HXX

#include <cstddef>

namespace trevak::fuzz
{

// Runs the built tree's loader.kal.
void loadToolbox();

// Prints the rule an input broke and aborts.
[[noreturn]] void broken(const char* rule);

// What was alive on the host before an input: after it, nothing more may be.
struct HostBaseline
{
    HostBaseline();
    void check() const;

    std::size_t heapBlocks;
    long values;
};

}  // namespace trevak::fuzz

#endif
