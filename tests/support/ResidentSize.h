#pragma once
// Whether a process's resident size tells its memory use in this build.

namespace kabinvox::testing {

// AddressSanitizer keeps freed memory in quarantine, so resident size says nothing there; its
// leak checker watches that build instead.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kResidentSizeMeans = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kResidentSizeMeans = false;
#else
inline constexpr bool kResidentSizeMeans = true;
#endif
#else
inline constexpr bool kResidentSizeMeans = true;
#endif

}  // namespace kabinvox::testing
