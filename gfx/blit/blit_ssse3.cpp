// The SSSE3 blitters: the members whose work is moving bytes around, where the SSSE3 byte
// shuffle does in one instruction what SSE2 does with several shifts and masks. Packing 32-bit
// colours into 24-bit pixels takes six shuffles per sixteen pixels; exchanging red and blue
// takes one per four. Each gives the same pixels as the portable member of its cell and ends
// its rows exactly as the SSE2 members do.
//
// This file alone is compiled for SSSE3; the selection hands its members out only when the
// processor test found SSSE3.
#include <cstddef>
#include <cstdint>

#include "gfx/blit/members.h"
#include "gfx/blit/pixel_rules.h"
#include "gfx/state.h"

#pragma GCC target("ssse3")
#include <tmmintrin.h>

#include "gfx/blit/vector_rows.h"

namespace {

// Shuffle masks that take sixteen 32-bit colours (four registers of four) to 48 bytes of 24-bit
// pixels, three bytes each: output register m (0..2) is the OR of two source registers shuffled
// by masks[m][0] and masks[m][1]. With Reverse the three bytes of each colour come out in the
// opposite order. A mask byte with bit 7 set gives zero.
struct Masks24 {
    alignas(16) uint8_t bytes[3][2][16];
};

constexpr Masks24 make_masks_24(bool reverse) {
    Masks24 masks{};
    for (int32_t out = 0; out < 3; ++out) {
        for (int32_t half = 0; half < 2; ++half) {
            for (int32_t j = 0; j < 16; ++j) {
                const int32_t byte = 16 * out + j;  // 0..47 of the output
                const int32_t pixel = byte / 3;
                const int32_t component = reverse ? 2 - byte % 3 : byte % 3;
                // Output register out draws on source registers out and out + 1.
                const bool here = pixel / 4 == out + half;
                masks.bytes[out][half][j] = here ? static_cast<uint8_t>(4 * (pixel % 4) + component) : 0x80;
            }
        }
    }
    return masks;
}

constexpr Masks24 masks_24 = make_masks_24(false);
constexpr Masks24 masks_24_reversed = make_masks_24(true);

inline __m128i mask(const uint8_t* bytes) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
}

// Sixteen 32-bit colours (four registers, pixel order) as 48 bytes of 24-bit pixels.
template <bool Reverse>
inline void store_16_as_24(uint8_t* d, __m128i a, __m128i b, __m128i c, __m128i e) {
    const Masks24& m = Reverse ? masks_24_reversed : masks_24;
    store128(d, _mm_or_si128(_mm_shuffle_epi8(a, mask(m.bytes[0][0])), _mm_shuffle_epi8(b, mask(m.bytes[0][1]))));
    store128(d + 16, _mm_or_si128(_mm_shuffle_epi8(b, mask(m.bytes[1][0])), _mm_shuffle_epi8(c, mask(m.bytes[1][1]))));
    store128(d + 32, _mm_or_si128(_mm_shuffle_epi8(c, mask(m.bytes[2][0])), _mm_shuffle_epi8(e, mask(m.bytes[2][1]))));
}

template <uint32_t (*Rule)(uint32_t)>
inline void blit_8_to_24bit(uint8_t* destination, int32_t destination_pitch) {
    uint32_t table[256];
    for (int32_t i = 0; i < 256; ++i) {
        table[i] = Rule(gfx_state->palette[i]);
    }
    walk_rows_vector(destination, destination_pitch, 1, [&table](uint8_t* d, const uint8_t* s, int32_t width) {
        int32_t x = 0;
        for (; x + 16 <= width; x += 16) {
            store_16_as_24<false>(d + 3 * x, lookup4(table, s + x), lookup4(table, s + x + 4),
                                  lookup4(table, s + x + 8), lookup4(table, s + x + 12));
        }
        for (; x < width; ++x) {
            store24(d + 3 * x, table[s[x]]);
        }
    });
}

template <bool RedLow, uint32_t (*Rule)(uint32_t)>
inline void blit_16_to_24bit(uint8_t* destination, int32_t destination_pitch) {
    walk_rows_vector(destination, destination_pitch, 2, [](uint8_t* d, const uint8_t* s, int32_t width) {
        int32_t x = 0;
        for (; x + 16 <= width; x += 16) {
            __m128i a, b, c, e;
            widen_565<RedLow>(load128(s + 2 * x), a, b);
            widen_565<RedLow>(load128(s + 2 * x + 16), c, e);
            store_16_as_24<false>(d + 3 * x, a, b, c, e);
        }
        for (; x < width; ++x) {
            store24(d + 3 * x, Rule(load16(s + 2 * x)));
        }
    });
}

// Reverse: the bytes of each pixel come out red, green, blue (the red-low order).
template <bool Reverse>
inline void blit_32_to_24bit(uint8_t* destination, int32_t destination_pitch) {
    walk_rows_vector(destination, destination_pitch, 4, [](uint8_t* d, const uint8_t* s, int32_t width) {
        int32_t x = 0;
        for (; x + 16 <= width; x += 16) {
            const uint8_t* p = s + 4 * x;
            store_16_as_24<Reverse>(d + 3 * x, load128(p), load128(p + 16), load128(p + 32), load128(p + 48));
        }
        for (; x < width; ++x) {
            store24(d + 3 * x, Reverse ? reversed24(load32(s + 4 * x)) : load32(s + 4 * x));
        }
    });
}

}  // namespace

VECTOR_ENTRY void blit_8_to_24_ssse3(uint8_t* destination, int32_t destination_pitch) {
    blit_8_to_24bit<reversed24>(destination, destination_pitch);
}
VECTOR_ENTRY void blit_8_to_24_rl_ssse3(uint8_t* destination, int32_t destination_pitch) {
    blit_8_to_24bit<low24>(destination, destination_pitch);
}

VECTOR_ENTRY void blit_16_to_24_ssse3(uint8_t* destination, int32_t destination_pitch) {
    blit_16_to_24bit<false, rgb565_to_32>(destination, destination_pitch);
}
VECTOR_ENTRY void blit_16_to_24_rl_ssse3(uint8_t* destination, int32_t destination_pitch) {
    blit_16_to_24bit<true, rgb565_to_32_rl>(destination, destination_pitch);
}

VECTOR_ENTRY void blit_32_to_24_ssse3(uint8_t* destination, int32_t destination_pitch) {
    blit_32_to_24bit<false>(destination, destination_pitch);
}
VECTOR_ENTRY void blit_32_to_24_rl_ssse3(uint8_t* destination, int32_t destination_pitch) {
    blit_32_to_24bit<true>(destination, destination_pitch);
}

// Red and blue exchanged and the top byte cleared in one shuffle per four pixels.
VECTOR_ENTRY void blit_32_to_32_rl_ssse3(uint8_t* destination, int32_t destination_pitch) {
    const __m128i swap = _mm_setr_epi8(2, 1, 0, -128, 6, 5, 4, -128, 10, 9, 8, -128, 14, 13, 12, -128);
    walk_rows_vector(destination, destination_pitch, 4, [swap](uint8_t* d, const uint8_t* s, int32_t width) {
        int32_t x = 0;
        for (; x + 4 <= width; x += 4) {
            store128(d + 4 * x, _mm_shuffle_epi8(load128(s + 4 * x), swap));
        }
        for (; x < width; ++x) {
            store32(d + 4 * x, swap_red_blue(load32(s + 4 * x)));
        }
    });
}
