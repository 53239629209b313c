// The drawing routines of processors with SSE2: runs of 16- and 32-bit pixels as a 4-byte
// pattern in 16-byte stores (long runs as one string store where string stores are fast), and
// image rows with a raster operation or a transparent key 16 bytes at a time.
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

namespace {

template <typename Pixel>
SSE2_ENTRY void span_copy(uint8_t* p, int32_t count, uint32_t color) {
    const uint32_t pattern = sizeof(Pixel) == 4 ? color : (color & 0xFFFF) * 0x10001u;
    sse2_fill_pattern(p, pattern, static_cast<size_t>(count) * sizeof(Pixel));
}

template <typename Pixel>
__m128i splat(uint32_t v) {
    if constexpr (sizeof(Pixel) == 1) {
        return _mm_set1_epi8(static_cast<char>(v));
    } else if constexpr (sizeof(Pixel) == 2) {
        return _mm_set1_epi16(static_cast<short>(v));
    } else {
        return _mm_set1_epi32(static_cast<int>(v));
    }
}

template <typename Pixel>
__m128i equal(__m128i a, __m128i b) {
    if constexpr (sizeof(Pixel) == 1) {
        return _mm_cmpeq_epi8(a, b);
    } else if constexpr (sizeof(Pixel) == 2) {
        return _mm_cmpeq_epi16(a, b);
    } else {
        return _mm_cmpeq_epi32(a, b);
    }
}

// The new 16 bytes of destination d from source s: arg is the colour mask for OP_INVERT and the
// key for OP_TRANSPARENT (where the source equals it, d stays).
template <typename Pixel, int32_t Op>
__m128i combine(__m128i d, __m128i s, __m128i arg) {
    if constexpr (Op == OP_INVERT) {
        return _mm_andnot_si128(s, arg);
    } else if constexpr (Op == OP_AND) {
        return _mm_and_si128(d, s);
    } else if constexpr (Op == OP_OR) {
        return _mm_or_si128(d, s);
    } else if constexpr (Op == OP_XOR) {
        return _mm_xor_si128(d, s);
    } else {
        const __m128i keep = equal<Pixel>(s, arg);
        return _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, s));
    }
}

template <typename Pixel, int32_t Op>
Pixel combine_one(Pixel d, Pixel s, uint32_t arg) {
    if constexpr (Op == OP_INVERT) {
        return static_cast<Pixel>(~s & arg);
    } else if constexpr (Op == OP_AND) {
        return static_cast<Pixel>(d & s);
    } else if constexpr (Op == OP_OR) {
        return static_cast<Pixel>(d | s);
    } else if constexpr (Op == OP_XOR) {
        return static_cast<Pixel>(d ^ s);
    } else {
        return s == static_cast<Pixel>(arg) ? d : s;
    }
}

// A row: 16 bytes at a time, then the last pixels one by one. A transparent row writes every
// destination pixel, the kept ones with their own value.
template <typename Pixel, int32_t Op>
SSE2_ENTRY void row(uint8_t* d, const uint8_t* s, int32_t count, uint32_t arg) {
    const size_t bytes = static_cast<size_t>(count) * sizeof(Pixel);
    const __m128i a = splat<Pixel>(arg);
    size_t i = 0;
    for (; i + 16 <= bytes; i += 16) {
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), combine<Pixel, Op>(dv, sv, a));
    }
    for (; i < bytes; i += sizeof(Pixel)) {
        Pixel dv;
        Pixel sv;
        std::memcpy(&dv, d + i, sizeof dv);
        std::memcpy(&sv, s + i, sizeof sv);
        dv = combine_one<Pixel, Op>(dv, sv, arg);
        std::memcpy(d + i, &dv, sizeof dv);
    }
}

template <typename Pixel>
void set_rows(DrawRoutines* r) {
    r->row[OP_INVERT] = row<Pixel, OP_INVERT>;
    r->row[OP_AND] = row<Pixel, OP_AND>;
    r->row[OP_OR] = row<Pixel, OP_OR>;
    r->row[OP_XOR] = row<Pixel, OP_XOR>;
    r->row[OP_TRANSPARENT] = row<Pixel, OP_TRANSPARENT>;
}

}  // namespace

void sse2_draw_routines(DrawRoutines* r) {
    switch (r->bytes_per_pixel) {
        case 1:
            set_rows<uint8_t>(r);
            break;
        case 2:
            r->span[OP_COPY] = span_copy<uint16_t>;
            set_rows<uint16_t>(r);
            break;
        default:
            r->span[OP_COPY] = span_copy<uint32_t>;
            set_rows<uint32_t>(r);
            break;
    }
}
