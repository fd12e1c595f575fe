// Shows the runs as they come, then one table: each workload's time as a
// ratio to its floor's, measured in the same run.
#ifndef TREVAK_BENCH_RATIO_TABLE_HXX
#define TREVAK_BENCH_RATIO_TABLE_HXX

#include <benchmark/benchmark.h>

#include <map>
#include <ostream>
#include <string>
#include <utility>

namespace trevak::bench
{

class RatioTable : public benchmark::ConsoleReporter
{
public:
    RatioTable();
    void ReportRuns(const std::vector<Run>& runs) override;
    void print(std::ostream& out) const;

private:
    struct Measured
    {
        double seconds = -1;
        double faults = -1;
        std::string variant;  // of a floor measured several ways, the fastest
    };
    struct Row
    {
        Measured call;
        Measured floor;
    };
    // Keyed by workload and size.
    std::map<std::pair<std::string, std::string>, Row> m_rows;
};

}  // namespace trevak::bench

#endif
