// The fault walk (kalorix --fault-walk): each statement of a script runs
// once cleanly, then once per fallible host operation it reached, with that
// operation failing, each run in a process of its own so that a crash ends
// only its step. A step holds when an error is reported, no result is given
// and no value or host-heap block is left behind. One line per step:
//
//   line 1: c_sum(3, 8): 4 fallible operations; clean run: 1 result
//     1/4 held: c_sum: getVarAddressFromPosition(1) failed; error 21 "c_sum: No variable at position 1."
//     ...
//   fault walk: 1 statement, 4 steps, 4 held, 0 breached
#ifndef KALORIX_INTERP_FAULT_WALK_HXX
#define KALORIX_INTERP_FAULT_WALK_HXX

#include <filesystem>
#include <ostream>
#include <string_view>

namespace kal::interp
{

// Walks source with the functions registered so far; relative paths resolve
// against directory. True when every step held.
bool faultWalk(std::string_view source, const std::filesystem::path& directory, std::ostream& report);

}  // namespace kal::interp

#endif
