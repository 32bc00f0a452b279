#pragma once
// Whether this build runs under AddressSanitizer or ThreadSanitizer (GCC defines
// __SANITIZE_*, clang answers __has_feature): such builds run our own code several times slower
// and cannot take an address-space cap, so deadlines and limits that depend on speed look here.

namespace platform {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif
#else
inline constexpr bool kSanitizedBuild = false;
#endif

}  // namespace platform
