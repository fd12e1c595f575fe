// What a new value's elements hold before its maker writes them, in the
// builds that fill them (the sanitizer builds); elsewhere they are left as
// the allocator gives them.
#ifndef KALORIX_HOST_UNWRITTEN_HXX
#define KALORIX_HOST_UNWRITTEN_HXX

#include <bit>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KALORIX_FILL_UNWRITTEN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KALORIX_FILL_UNWRITTEN 1
#endif
#endif
#ifndef KALORIX_FILL_UNWRITTEN
#define KALORIX_FILL_UNWRITTEN 0
#endif

namespace kal::ast
{

inline constexpr std::uint64_t unwrittenDoubleBits = 0x7ffd'eadb'eef0'0000;  // a quiet NaN
inline const double unwrittenDouble = std::bit_cast<double>(unwrittenDoubleBits);
inline constexpr int unwrittenInt = static_cast<int>(0xdead'beefU);

}  // namespace kal::ast

#endif
