// What every benchmark here shares: a session with the toolbox loaded, the
// minor page faults of the process, whole processes run and timed, and the
// naming that pairs a workload with its floor ("row/call/size" against
// "row/floor/size").
#ifndef TREVAK_BENCH_WORKLOAD_HXX
#define TREVAK_BENCH_WORKLOAD_HXX

#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "interp/session.hxx"

namespace trevak::bench
{

// Minor page faults of this process so far.
long minorFaults();

// Counts the minor page faults of the iterations it is alive for, reported
// per iteration as the counter "faults"; those between pause() and resume()
// are left out.
class FaultCount
{
public:
    explicit FaultCount(benchmark::State& state) : m_state(state), m_start(minorFaults()) {}
    ~FaultCount();
    FaultCount(const FaultCount&) = delete;
    FaultCount& operator=(const FaultCount&) = delete;

    void pause() { m_paused = minorFaults(); }
    void resume() { m_start += minorFaults() - m_paused; }

private:
    benchmark::State& m_state;
    long m_start;
    long m_paused = 0;
};

// A session with the built toolbox loaded; skips the benchmark when loading fails.
class ToolboxSession
{
public:
    explicit ToolboxSession(benchmark::State& state);

    bool ready() const { return m_ready; }
    kal::interp::Session& session() { return m_session; }
    // x and b, the element-wise statements' inputs, of n elements each.
    void holdInputs(int n);
    // Runs code; false after skipping the benchmark with the error.
    bool run(benchmark::State& state, const std::string& code);
    // Runs code four times, so that the blocks its runs take in turn are in
    // place, then once per iteration, counting page faults (FaultCount).
    // With others, the session runs them after code each time, untimed and
    // their faults uncounted, as a session that runs other statements too.
    void measure(benchmark::State& state, const std::string& code, const std::vector<std::string>& others = {});

private:
    std::ostringstream m_out;
    std::ostringstream m_err;
    kal::interp::Session m_session;
    bool m_ready = false;
};

struct ProcessTimes
{
    double wall = -1;  // seconds; negative on failure
    double cpu = 0;    // user and system seconds of the process
};

// Runs argv to its end, output discarded; a failure or an exit status other
// than 0 gives a negative wall time.
ProcessTimes runProcess(std::vector<std::string> argv);

// Each iteration: the best wall time of that many runs of argv, for a
// benchmark with manual time. The process's own CPU time, best of all the
// runs too, is the counter "process_cpu_ms": on a busy machine it moves less
// than the wall time does.
void bestOfProcesses(benchmark::State& state, const std::vector<std::string>& argv, int runs);

// The most memory argv held running to its end, in KiB, from one more run,
// untimed, through trevak_bench_peak_memory; negative on failure. The peak
// the kernel reports for a process started here includes the benchmark's
// own tens of megabytes (a child started with vfork, as posix_spawn starts
// it, shares its parent's memory until it runs its program); a child of that
// small program starts in a copy of its own.
long peakMemory(const std::vector<std::string>& argv);

// 1 x n values, filled with a repeating pattern.
kal::api::Value doubles(int n);
kal::api::Value booleans(int n);

// The element counts that element-wise rows are measured at: 1e3 to 1e7,
// and largeCount when the environment has TREVAK_BENCH_LARGE=1.
constexpr int largeCount = 100000000;
void elementCounts(benchmark::internal::Benchmark* benchmark);

}  // namespace trevak::bench

#endif
