// Host-side count of the value objects alive, so tests can see that nothing
// a call created is left behind; while the trace is on, it is also told
// which value each one is, so that it can say what made it.
#ifndef KALORIX_HOST_LIVE_VALUES_HXX
#define KALORIX_HOST_LIVE_VALUES_HXX

// Visible outside its library as far as the private node of the host's
// version script (host/exports.map.in) names it.
#pragma GCC visibility push(default)
namespace kal::ast
{

// The values alive, over every thread.
long liveValues();

namespace live
{

// The value classes' constructors and destructor tell each value made and
// released.
void made(const void* value);
void released(const void* value);

}  // namespace live

}  // namespace kal::ast
#pragma GCC visibility pop

#endif
