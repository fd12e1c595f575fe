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
// ratios to the floor. An element-wise row at 1e3 elements, where a call's
// fixed cost weighs most, is watched rather than given a goal: that cost is
// the statement's, whose goal is the script rows'. A row whose floor names
// another workload is measured against that workload's call at the same size.
const std::string watched = "watched";

struct Goal
{
    std::string workload;
    std::string goal;
    std::string goalAtThousand = "";  // when it differs
    std::string floorWorkload = "";   // empty: the row's own floor
};

const std::vector<Goal> goals = {
    {"c_multiplybypi", "<= 1.3", watched},
    {"c_multiplybypi6", "<= 1.3", watched},
    {"cpp_multiplybypi", "<= 1.5", watched},
    {"foo", "<= 1.3", watched},
    {"foo6", "<= 1.3", watched},
    {"cpp_foo", "<= 1.5", watched},
    {"c_multiplybypi on a worker thread", "<= 1.2", "", "c_multiplybypi"},
    {"c_multiplybypi6 on a worker thread", "<= 1.2", "", "c_multiplybypi6"},
    {"cpp_multiplybypi on a worker thread", "<= 1.2", "", "cpp_multiplybypi"},
    {"foo on a worker thread", "<= 1.2", "", "foo"},
    {"foo6 on a worker thread", "<= 1.2", "", "foo6"},
    {"cpp_foo on a worker thread", "<= 1.2", "", "cpp_foo"},
    {"foo6 against Lua 5.4", "<= 1.0"},
    {"foo6 against Lua 5.4 compiled once", watched},
    {"foo6 in a script of 10000 lines", "<= 0.6"},
    {"cpp_find, prose, 2 bytes", "<= 1.5"},
    {"cpp_find, prose, 16 bytes", "<= 1.5"},
    {"cpp_find, random letters, 2 bytes", "<= 1.5"},
    {"cpp_find, random letters, 16 bytes", "<= 1.5"},
    {"cpp_find, adversarial", "<= 2"},
    {"cpp_find, periodic", "<= 2"},
    {"cpp_find, periodic, late mismatch", "<= 2"},
    {"cpp_find, periodic, near misses", "<= 2"},
    {"script of 1000000 lines", "<= 0.6"},
    {"script of 1000000 lines shown", "<= 0.6"},
    {"c_sum prepared", watched},
    {"matrix literal", "<= 2"},
    {"matrix literal, 17 digits", "<= 2"},
    {"startup", "<= 1.3"},
    {"startup against Lua 5.4", ""},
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
    // One figure per benchmark: the median when repeated, or the fastest
    // repetition where the benchmark reports it (a floor that counts by its
    // fastest run), else the run.
    const bool byFastest =
        std::any_of(runs.begin(), runs.end(), [](const Run& run) { return run.aggregate_name == "fastest"; });
    const std::string figure = byFastest ? "fastest" : "median";
    for (const Run& run : runs)
    {
        const bool repeated = run.repetitions > 1;
        if (run.error_occurred || (repeated ? run.aggregate_name != figure : run.run_type != Run::RT_Iteration))
        {
            continue;
        }
        // "workload/call", "workload/floor", or "workload/floor:variant" for
        // a floor measured several ways, of which the fastest counts.
        const std::string name = run.run_name.function_name;
        const std::size_t slash = name.rfind('/');
        if (slash == std::string::npos)
        {
            continue;
        }
        const std::string role = name.substr(slash + 1);
        const bool isFloor = role.starts_with("floor");
        const auto key = std::make_pair(name.substr(0, slash), run.run_name.args);
        Measured measured;
        measured.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        auto faults = run.counters.find("faults");
        measured.faults = faults == run.counters.end() ? -1 : faults->second.value;
        measured.variant = role.starts_with("floor:") ? role.substr(6) : "";
        Measured& kept = isFloor ? m_rows[key].floor : m_rows[key].call;
        if (!isFloor || kept.seconds < 0 || measured.seconds < kept.seconds)
        {
            kept = measured;
        }
    }
}

void RatioTable::print(std::ostream& out) const
{
    out << "\n| workload | elements | time | floor | ratio | goal | faults per call |\n"
        << "|---|---:|---:|---:|---:|---|---:|\n";
    // Runs come in any order when repetitions are interleaved: show the
    // workloads in the order of the goals, each from its smallest size up.
    auto goalOf = [](const std::string& workload) {
        return std::find_if(goals.begin(), goals.end(), [&](const Goal& goal) { return goal.workload == workload; });
    };
    std::vector<std::pair<std::string, std::string>> keys;
    for (const auto& entry : m_rows)
    {
        keys.push_back(entry.first);
    }
    std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        return std::make_tuple(goalOf(a.first) - goals.begin(), a.second.size(), a.second) <
               std::make_tuple(goalOf(b.first) - goals.begin(), b.second.size(), b.second);
    });
    for (const auto& key : keys)
    {
        const auto goal = goalOf(key.first);
        const bool known = goal != goals.end();
        const Row& row = m_rows.at(key);
        Measured floor = row.floor;
        if (known && !goal->floorWorkload.empty())
        {
            auto other = m_rows.find({goal->floorWorkload, key.second});
            floor = other == m_rows.end() ? Measured{} : other->second.call;
        }
        if (row.call.seconds < 0 || floor.seconds <= 0)
        {
            continue;
        }
        char ratio[32];
        std::snprintf(ratio, sizeof ratio, "%.2fx", row.call.seconds / floor.seconds);
        char faults[32] = "";
        if (row.call.faults >= 0)
        {
            std::snprintf(faults, sizeof faults, "%.0f", row.call.faults);
        }
        const std::string goalText =
            !known ? "" : key.second == "1000" && !goal->goalAtThousand.empty() ? goal->goalAtThousand : goal->goal;
        out << "| " << key.first << " | " << (key.second.empty() ? "-" : key.second) << " | "
            << seconds(row.call.seconds) << " | " << seconds(floor.seconds)
            << (floor.variant.empty() ? "" : " (" + floor.variant + ")") << " | " << ratio << " | " << goalText
            << " | " << faults << " |\n";
    }
}

}  // namespace trevak::bench
