// What a statement keeps of the C heap each time it runs: a gateway's own
// malloc, new or strdup never given back, which the host heap does not see.
// The statement runs twice more, from where it began, and what the second
// run took and did not give back is counted, so that what a first run takes
// once and keeps for the next (a catalogue read, a room made for the next
// call, a gateway's cache) is not.
//
// The counts are the calling thread's: bytes a statement takes on another
// thread go unseen, and bytes it takes here and a thread of its own gives
// back look kept. Memory that is not the C heap's (mmap) goes unseen, and so
// does a leak that only a first run makes, or one that frees as much of
// something else as it keeps.
#ifndef KALORIX_INTERP_C_HEAP_KEPT_HXX
#define KALORIX_INTERP_C_HEAP_KEPT_HXX

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "error_numbers.hxx"

namespace kal::interp
{

class Session;

// Said once, on standard error, by a check that would watch the C heap,
// where the allocator serving malloc counts no bytes (see cHeapCounted).
inline constexpr const char* cHeapUnwatched = errors::gettext_noop(
    "kalorix: a gateway's own C-heap leaks are not looked for here: the allocator serving malloc counts no bytes\n");

// The bytes that runAgain keeps the second of two times it runs, in a
// process about to end: what it shows from then on goes nowhere (shown, a
// session's stream, and standard output and error). runAgain runs the
// statement as it ran the first time and puts back what that changed.
// Zero when that run leaves a host-heap block or a value behind: those
// bytes are the C heap's too, and are reported as what they are.
long keptEachRun(std::ostream& shown, const std::function<void()>& runAgain);

// keptEachRun of each of count blocks of statements about to run in session
// (runBlock(k) runs the kth, the session showing on shown), in order, in a
// process of its own so that nothing they do stays: each block runs twice
// from where the session stood before it (its variables and the fault armed
// for the next call), then once more for the next block to go on from. As
// many counts as blocks, or fewer when the rest could not be counted, with
// why in reason.
std::vector<long> keptByEachBlock(std::size_t count, Session& session, std::ostream& shown,
                                  const std::function<void(std::size_t)>& runBlock, std::string& reason);

}  // namespace kal::interp

#endif
