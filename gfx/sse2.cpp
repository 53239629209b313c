// The memory fill of processors with SSE2, which replaces memset: 16-byte stores, and for large
// blocks the processor's string store where it moves whole cache lines at a time. (The C
// library's memset of some platforms is several times slower than either.)
#include <cstring>

#include "gfx/image.h"
#include "gfx/sanitizer_checks.h"

#pragma GCC target("sse2")
#include <cpuid.h>
#include <emmintrin.h>

// A thread that Windows starts gives the stack only 4-byte alignment; the fill keeps no 16-byte
// value on the stack, but realigning costs nothing next to a fill.
#if defined(__i386__)
#define SSE2_ENTRY __attribute__((force_align_arg_pointer))
#else
#define SSE2_ENTRY
#endif

namespace {

// Blocks shorter than this go to the C library, which handles them without a loop.
constexpr size_t SSE2_FILL_MIN = 64;
// From this size on a string store beats 16-byte stores, on processors whose string stores are
// fast (CPUID leaf 7: enhanced REP MOVSB/STOSB).
constexpr size_t STRING_FILL_MIN = 2048;

}  // namespace

bool has_fast_strings() {
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (__get_cpuid_max(0, nullptr) < 7) {
        return false;
    }
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    return (ebx >> 9) & 1;
}

// Small blocks: the C library. Large blocks on processors with fast strings: one string store.
// Otherwise the first and the last 16 bytes are stored unaligned and aligned 16-byte stores cover
// what lies between (the first may overlap the head; the tail overlaps the last one).
SSE2_ENTRY void* sse2_mem_fill(void* destination, int value, size_t count) {
    if (count < SSE2_FILL_MIN) {
        return std::memset(destination, value, count);
    }
    static const bool fast_strings = has_fast_strings();
    uint8_t* d = static_cast<uint8_t*>(destination);
    if (count >= STRING_FILL_MIN && fast_strings) {
        sanitizer_check_range(d, count, true);  // the string store is assembly
        __asm__ volatile("rep stosb" : "+D"(d), "+c"(count) : "a"(value) : "memory");
        return destination;
    }
    const __m128i pattern = _mm_set1_epi8(static_cast<char>(value));
    uint8_t* const end = d + count;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), pattern);
    uint8_t* p = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(d) + 16) & ~static_cast<uintptr_t>(15));
    for (; p + 64 <= end; p += 64) {
        _mm_store_si128(reinterpret_cast<__m128i*>(p), pattern);
        _mm_store_si128(reinterpret_cast<__m128i*>(p + 16), pattern);
        _mm_store_si128(reinterpret_cast<__m128i*>(p + 32), pattern);
        _mm_store_si128(reinterpret_cast<__m128i*>(p + 48), pattern);
    }
    for (; p + 16 <= end; p += 16) {
        _mm_store_si128(reinterpret_cast<__m128i*>(p), pattern);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(end - 16), pattern);
    return destination;
}
