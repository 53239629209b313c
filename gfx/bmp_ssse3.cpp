// The bitmap loader's widest row conversion: 24-bit b, g, r pixels into 32-bit 0x00RRGGBB ones,
// four pixels per byte shuffle. This file alone is compiled for SSSE3; the loader uses it only
// when the processor test found SSSE3.
#include <cstdint>
#include <cstring>

#include "gfx/bmp.h"
#include "gfx/vector_entry.h"

#pragma GCC target("ssse3")
#include <tmmintrin.h>

VECTOR_ENTRY void ssse3_rgb24_to_32(const uint8_t* source, uint8_t* destination, int32_t count) {
    // Bytes 0..11 of a load are four pixels; each gains a zero fourth byte.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
    int32_t i = 0;
    // A load takes 16 bytes for 12: stop while the last 4 still lie inside the row.
    for (; i + 6 <= count; i += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + static_cast<size_t>(i) * 3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + static_cast<size_t>(i) * 4),
                         _mm_shuffle_epi8(pixels, spread));
    }
    for (; i < count; ++i) {
        const uint8_t* s = source + static_cast<size_t>(i) * 3;
        const uint32_t p = s[0] | (s[1] << 8) | (s[2] << 16);
        std::memcpy(destination + static_cast<size_t>(i) * 4, &p, 4);
    }
}
