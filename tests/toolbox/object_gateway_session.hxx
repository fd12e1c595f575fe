// The object gateways of trevak_cpp, seen two ways: as kalorix calls them,
// and directly through the function object the toolbox registered, to see
// what a gateway itself does to the output list.
#ifndef TREVAK_TESTS_OBJECT_GATEWAY_SESSION_HXX
#define TREVAK_TESTS_OBJECT_GATEWAY_SESSION_HXX

#include <optional>
#include <string>
#include <vector>

#include "toolbox_session.hxx"

namespace trevak::test
{

struct ObjectCase
{
    std::vector<std::string> args;  // one expression per argument
    int nout;                       // results asked for
    Expect want;                    // output 1, or the error
    std::optional<std::string> second = std::nullopt;  // output 2, shown
};

class ObjectGatewaySession : public ToolboxSession
{
protected:
    // Checks c through kalorix (see check()) and through a direct call of the
    // gateway registered as function: status 0 and nout new values appended,
    // or status 2, the error reported and the output list left as it was.
    void checkCase(const std::string& function, const ObjectCase& c);
};

}  // namespace trevak::test

#endif
