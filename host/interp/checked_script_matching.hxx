// Whether a line a checked script's statement showed is the line expected.
#ifndef KALORIX_INTERP_CHECKED_SCRIPT_MATCHING_HXX
#define KALORIX_INTERP_CHECKED_SCRIPT_MATCHING_HXX

#include <string_view>

namespace kal::interp::checked
{

// Results by their tokens, so that the widths of columns do not matter, but
// the text in a string's quotes byte for byte; errors exactly.
bool matches(std::string_view expected, std::string_view shown);

// Whether a line shown is an error 998: the host's report that a gateway
// broke its interface's contract.
bool breaks(std::string_view line);

}  // namespace kal::interp::checked

#endif
