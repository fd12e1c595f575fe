// kalorix's three standard streams at its start and at its end: a closed one
// is never taken by a file opened later, and output that could not be
// written is an error, never a silent success.
#ifndef KALORIX_STANDARD_STREAMS_HXX
#define KALORIX_STANDARD_STREAMS_HXX

#include <string>

namespace kal
{

// Called first: a standard descriptor that is closed gets /dev/null opened
// the other way round in its place, so that no file kalorix opens takes its
// number, and it still fails as a closed one does (EBADF).
void holdStandardDescriptors();

// Whether everything written to standard output so far has gone out; flushes
// it first. Also called before a read of the script that may wait, so that
// what was shown goes out first.
bool standardOutputWritten();

// Async-signal-safe, for a crash: writes what standard output holds and has
// not written yet with write(2) alone, while nothing else writes it.
void writePendingOutput();

// Called last: flushes standard output and closes a duplicate of it (where a
// write the file system put off fails), reporting on standard error a write
// that failed, then does the same for standard error. The descriptors stay
// open for what writes at exit. Gives the exit status: status, or 1 where it
// was 0 and either failed.
int closeStandardStreams(int status);

// A complaint of the command's own (a misuse of it, a history file it gives
// up): one line on standard error, after the command's name.
void complain(const std::string& message);

}  // namespace kal

#endif
