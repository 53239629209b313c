// Checks of the memory ranges that assembly moves: the address sanitizer cannot see accesses
// made in inline assembly, so in the sanitizer build such a routine checks the whole ranges it
// is about to touch and an overrun is reported as the sanitizer reports its own findings. In
// every other build the checks are nothing.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define TILEVIEW_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TILEVIEW_ASAN 1
#endif
#endif

#ifdef TILEVIEW_ASAN
#include <sanitizer/asan_interface.h>

// Reports an access of count bytes at address that touches memory the program does not own.
__attribute__((noinline)) inline void sanitizer_check_range(const void* address, size_t count, bool is_write) {
    if (count == 0) {
        return;
    }
    void* bad = __asan_region_is_poisoned(const_cast<void*>(address), count);
    if (bad != nullptr) {
        __asan_report_error(__builtin_return_address(0), __builtin_frame_address(0), __builtin_frame_address(0), bad,
                            is_write ? 1 : 0, count);
    }
}
#else
inline void sanitizer_check_range(const void*, size_t, bool) {}
#endif
