// Host-side count of the value objects alive, so tests can see that nothing
// a call created is left behind.
#ifndef KALORIX_HOST_LIVE_VALUES_HXX
#define KALORIX_HOST_LIVE_VALUES_HXX

namespace kal::ast
{

long liveValues();

}  // namespace kal::ast

#endif
