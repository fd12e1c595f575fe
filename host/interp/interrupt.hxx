// A request to stop the statement that runs, made from a SIGINT handler and
// honoured by the session between statements, around each gateway call, after
// each built-in and while a value is shown: never inside a call, so that a
// gateway always finishes and frees what it took.
#ifndef KALORIX_INTERP_INTERRUPT_HXX
#define KALORIX_INTERP_INTERRUPT_HXX

#include "interp/messages.hxx"

namespace kal::interp
{

// Thrown by stopIfInterrupted: it ends the whole source that runs, even when
// the session goes on after errors.
struct Interrupted : ScriptError
{
    Interrupted();
};

// Async-signal-safe.
void requestInterrupt() noexcept;

// Whether a request was made since the last look; clears it.
bool takeInterrupt() noexcept;

// Throws Interrupted when a request was made; clears it.
void stopIfInterrupted();

}  // namespace kal::interp

#endif
