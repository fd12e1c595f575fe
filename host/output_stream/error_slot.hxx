// Host-side view of the error output: the error reported during a call.
#ifndef KALORIX_HOST_ERROR_SLOT_HXX
#define KALORIX_HOST_ERROR_SLOT_HXX

#include <optional>
#include <string>

// Visible outside its library as far as the private node of the host's
// version script (host/exports.map.in) names it.
#pragma GCC visibility push(default)
namespace kal::output
{

struct Error
{
    int number = 0;
    std::string message;  // as reported, trailing line feed included

    bool operator==(const Error&) const = default;
};

// The first report of a call is the one kept.
void report(int number, std::string message);
std::optional<Error> takeError();

// Whether an error is waiting to be taken: asked around every call, so a
// flag read inline.
extern thread_local constinit bool errorPending;
inline bool hasError() { return errorPending; }

}  // namespace kal::output
#pragma GCC visibility pop

#endif
