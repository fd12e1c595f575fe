// The trace's block for one gateway call: its first line names the call, its
// last says what came of it.
#ifndef KALORIX_HOST_TRACE_CALL_HXX
#define KALORIX_HOST_TRACE_CALL_HXX

#include <string>
#include <vector>

#include "api/invoke.hxx"

namespace kal::api
{

void traceCallBegins(const types::Function& function, const std::string& name, const std::vector<Value>& args,
                     int nout);
void traceCallEnds(const CallResult& result);

}  // namespace kal::api

#endif
