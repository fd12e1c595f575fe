#include "workload.hxx"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>

#include "interp/freed_memory.hxx"
#include "types.hxx"

extern char** environ;

namespace trevak::bench
{

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

FaultCount::~FaultCount()
{
    m_state.counters["faults"] =
        benchmark::Counter(static_cast<double>(minorFaults() - m_start), benchmark::Counter::kAvgIterations);
}

ToolboxSession::ToolboxSession(benchmark::State& state) : m_session(m_out, m_err)
{
    // What the benchmarks before freed is given back, as a session in a
    // process of its own would start: else it is given back while this one
    // runs, with the blocks its statements take in turn.
    kal::interp::giveBackFreedMemory();
    m_ready = m_session.runFile(TREVAK_TOOLBOX_DIR "/loader.kal");
    if (!m_ready)
    {
        state.SkipWithError(m_err.str().c_str());
    }
}

void ToolboxSession::holdInputs(int n)
{
    m_session.setVariable("x", doubles(n));
    m_session.setVariable("b", booleans(n));
}

bool ToolboxSession::run(benchmark::State& state, const std::string& code)
{
    if (m_session.run(code))
    {
        return true;
    }
    state.SkipWithError(m_err.str().c_str());
    return false;
}

void ToolboxSession::measure(benchmark::State& state, const std::string& code, const std::vector<std::string>& others)
{
    const auto runOthers = [&] {
        for (const std::string& other : others)
        {
            if (!run(state, other))
            {
                return false;
            }
        }
        return true;
    };
    // Four times: the second run makes its results while the first's are
    // still held, as every run after it does, and the third and fourth
    // write the ends of blocks no run wrote before (a value of 80 MB takes
    // a block of 80 MiB; two freed blocks side by side are joined and split
    // again at another place); from the fifth on, every page is in place.
    for (int warmUp = 0; warmUp < 4; ++warmUp)
    {
        if (!m_ready || !run(state, code) || !runOthers())
        {
            return;
        }
    }
    FaultCount faults(state);
    for (auto _ : state)
    {
        if (!run(state, code))
        {
            break;
        }
        if (!others.empty())
        {
            state.PauseTiming();
            faults.pause();
            const bool ran = runOthers();
            faults.resume();
            state.ResumeTiming();
            if (!ran)
            {
                break;
            }
        }
    }
}

ProcessTimes runProcess(std::vector<std::string> argv)
{
    std::vector<char*> pointers;
    for (std::string& arg : argv)
    {
        pointers.push_back(arg.data());
    }
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (spawned != 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        return {};
    }
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

void bestOfProcesses(benchmark::State& state, const std::vector<std::string>& argv, int runs)
{
    double bestCpu = -1;
    for (auto _ : state)
    {
        double best = -1;
        for (int run = 0; run < runs; ++run)
        {
            const ProcessTimes times = runProcess(argv);
            if (times.wall < 0)
            {
                state.SkipWithError(("failed: " + argv[0] + " " + argv.back()).c_str());
                return;
            }
            best = best < 0 ? times.wall : std::min(best, times.wall);
            bestCpu = bestCpu < 0 ? times.cpu : std::min(bestCpu, times.cpu);
        }
        state.SetIterationTime(best);
    }
    state.counters["process_cpu_ms"] = bestCpu * 1e3;
}

long peakMemory(const std::vector<std::string>& argv)
{
    const std::string peakFile = TREVAK_BUILD_DIR "/bench/peak_memory";
    std::vector<std::string> measured{PEAK_MEMORY, peakFile};
    measured.insert(measured.end(), argv.begin(), argv.end());
    long kib = -1;
    if (runProcess(measured).wall < 0 || !(std::ifstream(peakFile) >> kib))
    {
        return -1;
    }
    return kib;
}

kal::api::Value doubles(int n)
{
    auto value = std::make_shared<types::Double>(1, n);
    for (int k = 0; k < n; ++k)
    {
        value->get()[k] = 0.25 * (k % 64);
    }
    return value;
}

kal::api::Value booleans(int n)
{
    auto value = std::make_shared<types::Bool>(1, n);
    for (int k = 0; k < n; ++k)
    {
        value->get()[k] = k % 3 == 0 ? 1 : 0;
    }
    return value;
}

void elementCounts(benchmark::internal::Benchmark* benchmark)
{
    for (int n : {1000, 100000, 1000000, 10000000})
    {
        benchmark->Arg(n);
    }
    // Several gigabytes and a long run: asked for by tools/bench's LARGE=1.
    const char* large = std::getenv("TREVAK_BENCH_LARGE");
    if (large != nullptr && std::string(large) == "1")
    {
        benchmark->Arg(largeCount);
    }
}

}  // namespace trevak::bench
