#include "ratio_table.hxx"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <tuple>

namespace trevak::bench
{
namespace
{

// The workloads in the order the table shows them, with their goals as
// ratios to the floor.
const std::vector<std::pair<std::string, std::string>> goals = {
    {"c_multiplybypi", "<= 1.3"}, {"c_multiplybypi6", "<= 1.3"},         {"cpp_multiplybypi", "<= 1.5"},
    {"foo", "<= 1.3"},            {"foo6", "<= 1.3"},                    {"cpp_foo", "<= 1.5"},
    {"cpp_find", "<= 1.5"},       {"script of 100000 lines", "<= 1.0"}, {"c_sum prepared", "<= 2"},
    {"matrix literal", "<= 2"},
};

std::string seconds(double value)
{
    char text[32];
    if (value >= 1e-3)
    {
        std::snprintf(text, sizeof text, "%.2f ms", value * 1e3);
    }
    else if (value >= 1e-6)
    {
        std::snprintf(text, sizeof text, "%.2f us", value * 1e6);
    }
    else
    {
        std::snprintf(text, sizeof text, "%.0f ns", value * 1e9);
    }
    return text;
}

}  // namespace

RatioTable::RatioTable() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

void RatioTable::ReportRuns(const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
    {
        // One figure per benchmark: the median when repeated, else the run.
        const bool repeated = run.repetitions > 1;
        if (run.error_occurred || (repeated ? run.aggregate_name != "median" : run.run_type != Run::RT_Iteration))
        {
            continue;
        }
        const std::string name = run.run_name.function_name;  // "workload/call" or "workload/floor"
        const std::size_t slash = name.rfind('/');
        if (slash == std::string::npos)
        {
            continue;
        }
        const std::string role = name.substr(slash + 1);
        std::string size = run.run_name.args;
        const auto key = std::make_pair(name.substr(0, slash), size);
        Measured& measured = role == "floor" ? m_rows[key].floor : m_rows[key].call;
        measured.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        auto faults = run.counters.find("faults");
        measured.faults = faults == run.counters.end() ? -1 : faults->second.value;
    }
}

void RatioTable::print(std::ostream& out) const
{
    out << "\n| workload | elements | time | floor | ratio | goal | faults per call |\n"
        << "|---|---:|---:|---:|---:|---|---:|\n";
    // Runs come in any order when repetitions are interleaved: show the
    // workloads in the order of the goals, each from its smallest size up.
    auto place = [](const std::string& workload) {
        auto found = std::find_if(goals.begin(), goals.end(), [&](const auto& goal) { return goal.first == workload; });
        return found - goals.begin();
    };
    std::vector<std::pair<std::string, std::string>> keys;
    for (const auto& entry : m_rows)
    {
        keys.push_back(entry.first);
    }
    std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        return std::make_tuple(place(a.first), a.second.size(), a.second) <
               std::make_tuple(place(b.first), b.second.size(), b.second);
    });
    for (const auto& key : keys)
    {
        const Row& row = m_rows.at(key);
        if (row.call.seconds < 0 || row.floor.seconds <= 0)
        {
            continue;
        }
        char ratio[32];
        std::snprintf(ratio, sizeof ratio, "%.2fx", row.call.seconds / row.floor.seconds);
        char faults[32] = "";
        if (row.call.faults >= 0)
        {
            std::snprintf(faults, sizeof faults, "%.0f", row.call.faults);
        }
        const auto goal = goals.begin() + place(key.first);
        out << "| " << key.first << " | " << (key.second.empty() ? "-" : key.second) << " | "
            << seconds(row.call.seconds) << " | " << seconds(row.floor.seconds) << " | " << ratio << " | "
            << (goal == goals.end() ? "" : goal->second) << " | " << faults << " |\n";
    }
}

}  // namespace trevak::bench
