// Whether this build runs under AddressSanitizer or ThreadSanitizer, as GCC
// (__SANITIZE_*__) and clang (__has_feature) each tell it.
#ifndef KALORIX_HOST_SANITIZED_HXX
#define KALORIX_HOST_SANITIZED_HXX

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KALORIX_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KALORIX_SANITIZED 1
#endif
#endif
#ifndef KALORIX_SANITIZED
#define KALORIX_SANITIZED 0
#endif

#endif
