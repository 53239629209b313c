// Building blocks of the SSE2 and SSSE3 members: the row walk and the 128-bit steps that both
// levels share.
//
// Included by blit_sse2.cpp and blit_ssse3.cpp after each has switched the compiler to its own
// instruction set. Everything here has internal linkage, so each file keeps its own copy,
// compiled for its own level, and the rest of the program never runs an instruction that an
// MMX-only processor lacks.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "gfx/blit/pixel_rules.h"
#include "gfx/state.h"
#include "gfx/vector_entry.h"

namespace {

inline __m128i load128(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void store128(uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
inline __m128i splat32(uint32_t v) {
    return _mm_set1_epi32(static_cast<int>(v));
}
inline __m128i splat16(uint32_t v) {
    return _mm_set1_epi16(static_cast<short>(v));
}

// One row, kept out of line so that the row loop has the registers to itself (a call per row,
// never per pixel).
template <typename ConvertRow>
__attribute__((noinline)) void convert_one_row(ConvertRow convert_row, uint8_t* destination, const uint8_t* source,
                                               int32_t width) {
    convert_row(destination, source, width);
}

// Calls convert_row (destination row, source row, width) for every dirty framebuffer row; one
// destination row per framebuffer row (the vector set serves single-scan modes only).
template <typename ConvertRow>
inline void walk_rows_vector(uint8_t* destination, int32_t destination_pitch, int32_t bytes_per_pixel,
                             ConvertRow convert_row) {
    const GfxState* state = gfx_state;
    const uint8_t* source = state->visible_page;
    const int32_t width = state->width;
    const int32_t height = state->height;
    const uint8_t* dirty = state->dirty_lines;
    const ptrdiff_t source_pitch = static_cast<ptrdiff_t>(width) * bytes_per_pixel;
    for (int32_t row = 0; row < height; ++row) {
        if (dirty[row] != 0) {
            convert_one_row(convert_row, destination, source, width);
        }
        destination += destination_pitch;
        source += source_pitch;
    }
}

// Four 32-bit values, in order, in one register.
inline __m128i four(uint32_t v0, uint32_t v1, uint32_t v2, uint32_t v3) {
    const __m128i a =
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(v0)), _mm_cvtsi32_si128(static_cast<int>(v1)));
    const __m128i b =
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(v2)), _mm_cvtsi32_si128(static_cast<int>(v3)));
    return _mm_unpacklo_epi64(a, b);
}

// The entries of a table of 32-bit values for the four index bytes at s, in pixel order. Each
// index is loaded on its own: a byte load costs less than taking four indices apart in one
// register, and the table loads are the limit.
inline __m128i lookup4(const uint32_t* table, const uint8_t* s) {
    return four(table[s[0]], table[s[1]], table[s[2]], table[s[3]]);
}

// Eight RGB565 pixels widened to 32-bit colours, 0x00RRGGBB (or 0x00BBGGRR with RedLow): each
// field at the top of its byte with zero low bits, the colours blit_table gives. first gets
// pixels 0..3, second 4..7. The low and high 16 bits of each colour are built in 16-bit lanes
// and interleaved.
template <bool RedLow>
inline void widen_565(__m128i p, __m128i& first, __m128i& second) {
    const __m128i green = _mm_and_si128(_mm_slli_epi16(p, 5), splat16(0xFC00));
    const __m128i red = _mm_and_si128(_mm_srli_epi16(p, 8), splat16(0x00F8));
    const __m128i blue = _mm_and_si128(_mm_slli_epi16(p, 3), splat16(0x00F8));
    const __m128i low = _mm_or_si128(green, RedLow ? red : blue);
    const __m128i high = RedLow ? blue : red;
    first = _mm_unpacklo_epi16(low, high);
    second = _mm_unpackhi_epi16(low, high);
}

// Red and blue bytes of each 32-bit lane exchanged, green kept, top byte cleared.
inline __m128i swap_red_blue4(__m128i p) {
    const __m128i green = _mm_and_si128(p, splat32(0x0000FF00));
    const __m128i blue_up = _mm_and_si128(_mm_slli_epi32(p, 16), splat32(0x00FF0000));
    const __m128i red_down = _mm_and_si128(_mm_srli_epi32(p, 16), splat32(0x000000FF));
    return _mm_or_si128(_mm_or_si128(green, blue_up), red_down);
}

}  // namespace
