// What the trace and fault walk tests share about the broken toolbox.
#ifndef TREVAK_TESTS_BROKEN_TOOLBOX_HXX
#define TREVAK_TESTS_BROKEN_TOOLBOX_HXX

#include <map>
#include <string>

#include "kalorix_process.hxx"

namespace trevak::test
{

// Untranslated, and with a sanitized host's LeakSanitizer told that the
// broken gateways leak on purpose: a run that calls one on its leaking path
// leaks in the process, as it is meant to.
inline std::map<std::string, std::string> leakingEnvironment()
{
    std::map<std::string, std::string> env = untranslatedEnvironment;
    env["LSAN_OPTIONS"] = "suppressions=" LEAKS_MEANT ":print_suppressions=0";
    return env;
}

}  // namespace trevak::test

#endif
