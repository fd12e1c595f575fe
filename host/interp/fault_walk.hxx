// The fault walk (kalorix --fault-walk): each statement of a script runs
// once cleanly, then once per fallible host operation it reached, with that
// operation failing, each run in a process of its own so that a crash or a
// hang ends only its step. A step holds when an error is reported, no result
// is given, nothing is left behind (a value, a host-heap block, C-heap bytes
// each time it runs: see c_heap_kept.hxx) and no contract was broken (error
// 998); the clean run breaches when it leaves something behind or breaks a
// contract, and then counts as a step breached. A block left behind is named
// by where it was taken, a value by the operation that made it, C-heap bytes
// by the gateways the statement calls. One line per step:
//
//   line 1: c_sum(3, 8): 5 fallible operations; clean run: a result
//     1/5 held: c_sum: getVarAddressFromPosition(1) failed; error 21 "c_sum: No variable at position 1."
//     ...
//   fault walk: 1 statement, 5 steps, 5 held, 0 breached
#ifndef KALORIX_INTERP_FAULT_WALK_HXX
#define KALORIX_INTERP_FAULT_WALK_HXX

#include <functional>
#include <ostream>

namespace kal::interp
{

class Session;

// How long a step may run, in seconds, before it is ended as a breach.
inline constexpr double kDefaultStepLimit = 10;
inline constexpr double kLeastStepLimit = 0.001;
inline constexpr double kMostStepLimit = 1000000;

// Walks a script that read reads through the session it is handed, as a run
// of it would (Session::run, runFile or runStandardInput): the session passes
// each statement on to the walk as it is read, and reports each error of the
// reading on err as a run reports it. A script read without error gets the
// summary line. True when it was, and every step held.
bool faultWalk(const std::function<bool(Session& reader)>& read, double stepLimit, std::ostream& report,
               std::ostream& err);

}  // namespace kal::interp

#endif
