// Runs of 16- and 32-bit pixels for processors with SSE2: a 4-byte pattern in 16-byte stores,
// and for long runs on processors with fast string stores one 4-byte string store.
#include <cstring>

#include "gfx/draw_internal.h"
#include "gfx/sanitizer_checks.h"

#pragma GCC target("sse2")
#include <emmintrin.h>

// A thread that Windows starts gives the stack only 4-byte alignment (see sse2.cpp).
#if defined(__i386__)
#define SSE2_ENTRY __attribute__((force_align_arg_pointer))
#else
#define SSE2_ENTRY
#endif

namespace {

// Shorter runs are stored 4 bytes at a time.
constexpr size_t PATTERN_VECTOR_MIN = 32;
// From this size on a string store beats 16-byte stores where string stores are fast.
constexpr size_t PATTERN_STRING_MIN = 2048;

// The pattern as it reads from an address `offset` bytes past the run's start.
inline uint32_t rotated(uint32_t pattern, size_t offset) {
    const uint32_t shift = static_cast<uint32_t>(offset & 3) * 8;
    return shift == 0 ? pattern : (pattern >> shift) | (pattern << (32 - shift));
}

// The last count % 4 bytes.
inline void store_tail(uint8_t* d, uint32_t pattern, size_t count) {
    const size_t whole = count & ~static_cast<size_t>(3);
    std::memcpy(d + whole, &pattern, count - whole);
}

}  // namespace

SSE2_ENTRY void sse2_fill_pattern(uint8_t* destination, uint32_t pattern, size_t count) {
    uint8_t* d = destination;
    if (count < PATTERN_VECTOR_MIN) {
        size_t i = 0;
        for (; i + 4 <= count; i += 4) {
            std::memcpy(d + i, &pattern, 4);
        }
        store_tail(d, pattern, count);
        return;
    }
    static const bool fast_strings = has_fast_strings();
    if (count >= PATTERN_STRING_MIN && fast_strings) {
        size_t words = count / 4;
        uint8_t* p = d;
        sanitizer_check_range(d, words * 4, true);  // the string store is assembly
        __asm__ volatile("rep stosl" : "+D"(p), "+c"(words) : "a"(pattern) : "memory");
        store_tail(d, pattern, count);
        return;
    }
    uint8_t* const end = d + count;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_set1_epi32(static_cast<int>(pattern)));
    uint8_t* p = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(d) + 16) & ~static_cast<uintptr_t>(15));
    const __m128i aligned = _mm_set1_epi32(static_cast<int>(rotated(pattern, static_cast<size_t>(p - d))));
    for (; p + 64 <= end; p += 64) {
        _mm_store_si128(reinterpret_cast<__m128i*>(p), aligned);
        _mm_store_si128(reinterpret_cast<__m128i*>(p + 16), aligned);
        _mm_store_si128(reinterpret_cast<__m128i*>(p + 32), aligned);
        _mm_store_si128(reinterpret_cast<__m128i*>(p + 48), aligned);
    }
    for (; p + 16 <= end; p += 16) {
        _mm_store_si128(reinterpret_cast<__m128i*>(p), aligned);
    }
    const __m128i last = _mm_set1_epi32(static_cast<int>(rotated(pattern, count - 16)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(end - 16), last);
}
