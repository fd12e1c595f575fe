// kalorix's start with the toolbox, `kalorix -e ''`, as whole processes:
// against its floor, a program that loads what kalorix loads and opens the
// toolbox's gateway libraries (startup_floor.cpp), and beside `lua5.4 -e ''`.
#include <string>
#include <utility>
#include <vector>

#include "workload.hxx"

namespace trevak::bench
{
namespace
{

// A start takes a few milliseconds, and a busy machine slows one now and then
// by as much again: each iteration is the best of many.
constexpr int runs = 40;

const bool registered = [] {
    const std::vector<std::string> kalorix{TREVAK_BUILD_DIR "/bin/kalorix", "-e", ""};
    // The gateway libraries that the toolbox's loader.kal links.
    const std::vector<std::string> floor{TREVAK_BUILD_DIR "/bin/startup_floor", TREVAK_TOOLBOX_DIR "/libtrevak_c.so",
                                         TREVAK_TOOLBOX_DIR "/libtrevak_fortran.so",
                                         TREVAK_TOOLBOX_DIR "/libtrevak_cpp.so"};
    const std::vector<std::string> lua{LUA_INTERPRETER, "-e", ""};
    for (const auto& [name, argv] : {std::pair{"startup/call", kalorix}, std::pair{"startup/floor", floor},
                                     std::pair{"startup against Lua 5.4/call", kalorix},
                                     std::pair{"startup against Lua 5.4/floor", lua}})
    {
        benchmark::RegisterBenchmark(name, bestOfProcesses, argv, runs)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
}  // namespace trevak::bench
