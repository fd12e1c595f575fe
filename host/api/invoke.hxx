// Calling a registered function on its own interface: the interpreter's one
// way into a gateway.
#ifndef KALORIX_HOST_INVOKE_HXX
#define KALORIX_HOST_INVOKE_HXX

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/small_list.hxx"
#include "function.hxx"
#include "output_stream/error_slot.hxx"
#include "types.hxx"

namespace kal::api
{

using Value = std::shared_ptr<types::InternalType>;

struct CallResult
{
    SmallList<Value, 4> outputs;  // exactly nout values when there is no error
    std::optional<output::Error> error;
};

// Hands args to the gateway without copying them; the gateway must not
// change them. calledName is the name the user wrote.
CallResult invoke(const types::Function& function, const std::string& calledName, const std::vector<Value>& args,
                  int nout);

// "stack", "value" or "object".
const char* interfaceName(types::Function::Interface interface);

}  // namespace kal::api

#endif
