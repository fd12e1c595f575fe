// The interpreter's own errors: thrown where a statement goes wrong, caught
// and reported once per statement.
#ifndef KALORIX_INTERP_MESSAGES_HXX
#define KALORIX_INTERP_MESSAGES_HXX

#include <string>

#include "error_numbers.hxx"

namespace kal::interp
{

using enum errors::Number;
using errors::gettext_noop;

struct ScriptError
{
    int number;
    std::string message;  // with its trailing line feed, as a gateway reports one
};

// printf into a string; formats come translated through gettext.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

[[noreturn]] void fail(int number, std::string message);

// The host's count checks, with the messages its gateways share.
void checkInputCount(const std::string& name, std::size_t count, int low, int high);
void checkOutputCount(const std::string& name, int count, int low, int high);

[[noreturn]] void tooManyElements(const std::string& name);

}  // namespace kal::interp

#endif
