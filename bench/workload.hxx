// What every benchmark here shares: a session with the toolbox loaded, the
// minor page faults of the process, and the naming that pairs a workload
// with its floor ("row/call/size" against "row/floor/size").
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

// 1 x n values, filled with a repeating pattern.
kal::api::Value doubles(int n);
kal::api::Value booleans(int n);

// The element counts that element-wise rows are measured at: 1e3 to 1e7,
// and largeCount when the environment has TREVAK_BENCH_LARGE=1.
constexpr int largeCount = 100000000;
void elementCounts(benchmark::internal::Benchmark* benchmark);

}  // namespace trevak::bench

#endif
