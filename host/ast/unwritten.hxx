// What a new value's elements hold before its maker writes them, in the
// builds that fill them (the sanitizer builds); elsewhere they are left as
// the allocator gives them.
#ifndef KALORIX_HOST_UNWRITTEN_HXX
#define KALORIX_HOST_UNWRITTEN_HXX

#include <bit>
#include <cstdint>

#include "sanitized.hxx"

#define KALORIX_FILL_UNWRITTEN KALORIX_SANITIZED

namespace kal::ast
{

inline constexpr std::uint64_t unwrittenDoubleBits = 0x7ffd'eadb'eef0'0000;  // a quiet NaN
inline const double unwrittenDouble = std::bit_cast<double>(unwrittenDoubleBits);
inline constexpr int unwrittenInt = static_cast<int>(0xdead'beefU);

}  // namespace kal::ast

#endif
