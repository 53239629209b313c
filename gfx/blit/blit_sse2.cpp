// The SSE2 blitters: the MMX members' conversions in 128-bit registers, for processors that have
// SSE2. Each gives the same pixels as the portable member of its cell. A row goes in whole
// vector steps (4 to 16 pixels) and ends with the pixels that do not fill a step, one at a time
// with the portable rules, so every pixel of the row is written, nothing beyond it, and no
// source byte past the row is read.
//
// This file alone is compiled for SSE2; the selection hands its members out only when the
// processor test found SSE2.
#include <cstddef>
#include <cstdint>

#include "gfx/blit/members.h"
#include "gfx/blit/pixel_rules.h"
#include "gfx/state.h"

#pragma GCC target("sse2")
#include "gfx/blit/vector_rows.h"

namespace {

// --- Packing to 24 bits. ---

// Four 32-bit colours to the low three bytes of each, in pixel order, in bytes 0..11 (12..15
// zero): within each 64-bit lane the second colour moves down next to the first, then the
// upper lane's six bytes move down next to the lower lane's.
inline __m128i pack_24(__m128i x) {
    const __m128i first = _mm_and_si128(x, _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF));
    const __m128i second = _mm_and_si128(_mm_srli_epi64(x, 8), _mm_set_epi32(0x0000FFFF, static_cast<int>(0xFF000000),
                                                                             0x0000FFFF, static_cast<int>(0xFF000000)));
    const __m128i lanes = _mm_or_si128(first, second);
    return _mm_or_si128(_mm_move_epi64(lanes), _mm_slli_si128(_mm_srli_si128(lanes, 8), 6));
}

// Sixteen 32-bit colours (four registers, pixel order) as 48 bytes of 24-bit pixels.
inline void store_16_as_24(uint8_t* d, __m128i a, __m128i b, __m128i c, __m128i e) {
    const __m128i pa = pack_24(a);
    const __m128i pb = pack_24(b);
    const __m128i pc = pack_24(c);
    const __m128i pe = pack_24(e);
    store128(d, _mm_or_si128(pa, _mm_slli_si128(pb, 12)));
    store128(d + 16, _mm_or_si128(_mm_srli_si128(pb, 4), _mm_slli_si128(pc, 8)));
    store128(d + 32, _mm_or_si128(_mm_srli_si128(pc, 8), _mm_slli_si128(pe, 4)));
}

// --- 8-bit sources. Each member puts the 256 palette entries through its pixel rule once per
// call; a pixel then costs one lookup. ---

template <uint32_t (*Rule)(uint32_t)>
inline void convert_palette(uint32_t* table, const uint32_t* palette) {
    for (int32_t i = 0; i < 256; ++i) {
        table[i] = Rule(palette[i]);
    }
}

// Two pixels per 32-bit word: the converted palette is kept twice, once shifted into the high
// half, so that a pair costs two lookups and an OR; four pairs make one 16-byte store.
template <uint32_t (*Rule)(uint32_t)>
inline void blit_8_to_16bit(uint8_t* destination, int32_t destination_pitch) {
    uint32_t first[256];
    uint32_t second[256];
    for (int32_t i = 0; i < 256; ++i) {
        first[i] = Rule(gfx_state->palette[i]);
        second[i] = first[i] << 16;
    }
    walk_rows_vector(destination, destination_pitch, 1, [&first, &second](uint8_t* d, const uint8_t* s, int32_t width) {
        int32_t x = 0;
        for (; x + 8 <= width; x += 8) {
            const uint8_t* p = s + x;
            store128(d + 2 * x, four(first[p[0]] | second[p[1]], first[p[2]] | second[p[3]], first[p[4]] | second[p[5]],
                                     first[p[6]] | second[p[7]]));
        }
        for (; x < width; ++x) {
            store16(d + 2 * x, first[s[x]]);
        }
    });
}

inline void blit_8_to_24bit(uint8_t* destination, int32_t destination_pitch, const uint32_t* table) {
    walk_rows_vector(destination, destination_pitch, 1, [table](uint8_t* d, const uint8_t* s, int32_t width) {
        int32_t x = 0;
        for (; x + 16 <= width; x += 16) {
            store_16_as_24(d + 3 * x, lookup4(table, s + x), lookup4(table, s + x + 4), lookup4(table, s + x + 8),
                           lookup4(table, s + x + 12));
        }
        for (; x < width; ++x) {
            store24(d + 3 * x, table[s[x]]);
        }
    });
}

inline void blit_8_to_32bit(uint8_t* destination, int32_t destination_pitch, const uint32_t* table) {
    walk_rows_vector(destination, destination_pitch, 1, [table](uint8_t* d, const uint8_t* s, int32_t width) {
        int32_t x = 0;
        for (; x + 8 <= width; x += 8) {
            store128(d + 4 * x, lookup4(table, s + x));
            store128(d + 4 * x + 16, lookup4(table, s + x + 4));
        }
        for (; x < width; ++x) {
            store32(d + 4 * x, table[s[x]]);
        }
    });
}

// --- 16-bit sources. ---

// The rules of the 16-bit to 15/16-bit members, per 16-bit lane. (Function objects rather than
// lambdas: a lambda without captures gets a plain-function twin that is compiled without SSE.)
struct Lanes565To555 {
    __m128i operator()(__m128i p) const {
        return _mm_or_si128(_mm_srli_epi16(_mm_and_si128(p, splat16(0xFFC0)), 1), _mm_and_si128(p, splat16(0x001F)));
    }
};
struct Lanes565To555RedLow {
    __m128i operator()(__m128i p) const {
        const __m128i red = _mm_srli_epi16(p, 11);
        const __m128i green = _mm_srli_epi16(_mm_and_si128(p, splat16(0x07C0)), 1);
        const __m128i blue = _mm_slli_epi16(_mm_and_si128(p, splat16(0x001F)), 10);
        return _mm_or_si128(_mm_or_si128(red, green), blue);
    }
};
struct Lanes565To565RedLow {
    __m128i operator()(__m128i p) const {
        return _mm_or_si128(_mm_or_si128(_mm_srli_epi16(p, 11), _mm_slli_epi16(p, 11)),
                            _mm_and_si128(p, splat16(0x07E0)));
    }
};

// Eight pixels per step through LaneRule (per 16-bit lane); PairRule converts the rest.
template <uint32_t (*PairRule)(uint32_t), typename LaneRule>
inline void blit_16_to_16bit(uint8_t* destination, int32_t destination_pitch, LaneRule rule) {
    walk_rows_vector(destination, destination_pitch, 2, [rule](uint8_t* d, const uint8_t* s, int32_t width) {
        int32_t x = 0;
        for (; x + 8 <= width; x += 8) {
            store128(d + 2 * x, rule(load128(s + 2 * x)));
        }
        for (; x < width; ++x) {
            store16(d + 2 * x, PairRule(load16(s + 2 * x)));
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
            store_16_as_24(d + 3 * x, a, b, c, e);
        }
        for (; x < width; ++x) {
            store24(d + 3 * x, Rule(load16(s + 2 * x)));
        }
    });
}

template <bool RedLow, uint32_t (*Rule)(uint32_t)>
inline void blit_16_to_32bit(uint8_t* destination, int32_t destination_pitch) {
    walk_rows_vector(destination, destination_pitch, 2, [](uint8_t* d, const uint8_t* s, int32_t width) {
        int32_t x = 0;
        for (; x + 8 <= width; x += 8) {
            __m128i a, b;
            widen_565<RedLow>(load128(s + 2 * x), a, b);
            store128(d + 4 * x, a);
            store128(d + 4 * x + 16, b);
        }
        for (; x < width; ++x) {
            store32(d + 4 * x, Rule(load16(s + 2 * x)));
        }
    });
}

// --- 32-bit sources. ---

// Packing to 15 and 16 bits by multiply-add, as the MMX members do: the top five bits of bytes
// 0 and 2 of each pixel are placed by one multiply-add with the factor pair, green by mask and
// shift; each 32-bit lane then holds its 16-bit pixel in its low half.
struct PackRule {
    uint32_t factors;     // the two 16-bit factors of each 32-bit lane
    uint32_t rb_mask;     // top five bits of bytes 0 and 2
    uint32_t green_mask;  // top five or six bits of byte 1
};

constexpr PackRule pack_555_low_first = {0x04000001, 0x00F800F8, 0x0000F800};
constexpr PackRule pack_555_high_first = {0x00010400, 0x00F800F8, 0x0000F800};
constexpr PackRule pack_565_low_first = {0x08000001, 0x00F800F8, 0x0000FC00};
constexpr PackRule pack_565_high_first = {0x00010800, 0x00F800F8, 0x0000FC00};

template <bool Is15, uint32_t (*Rule)(uint32_t)>
inline void blit_32_to_16bit(uint8_t* destination, int32_t destination_pitch, PackRule pack) {
    const __m128i factors = splat32(pack.factors);
    const __m128i rb_mask = splat32(pack.rb_mask);
    const __m128i green_mask = splat32(pack.green_mask);
    constexpr int green_shift = Is15 ? 6 : 5;
    const auto lanes = [factors, rb_mask, green_mask](__m128i p) {
        const __m128i red_blue = _mm_srli_epi32(_mm_madd_epi16(_mm_and_si128(p, rb_mask), factors), 3);
        const __m128i pixel = _mm_or_si128(red_blue, _mm_srli_epi32(_mm_and_si128(p, green_mask), green_shift));
        // 15-bit values pack with signed saturation as they are; 16-bit ones are sign-extended
        // from their low half first, so that the pack keeps them unchanged.
        return Is15 ? pixel : _mm_srai_epi32(_mm_slli_epi32(pixel, 16), 16);
    };
    walk_rows_vector(destination, destination_pitch, 4, [lanes](uint8_t* d, const uint8_t* s, int32_t width) {
        int32_t x = 0;
        for (; x + 8 <= width; x += 8) {
            store128(d + 2 * x, _mm_packs_epi32(lanes(load128(s + 4 * x)), lanes(load128(s + 4 * x + 16))));
        }
        for (; x < width; ++x) {
            store16(d + 2 * x, Rule(load32(s + 4 * x)));
        }
    });
}

template <bool Swap>
inline void blit_32_to_24bit(uint8_t* destination, int32_t destination_pitch) {
    walk_rows_vector(destination, destination_pitch, 4, [](uint8_t* d, const uint8_t* s, int32_t width) {
        int32_t x = 0;
        for (; x + 16 <= width; x += 16) {
            const uint8_t* p = s + 4 * x;
            __m128i a = load128(p);
            __m128i b = load128(p + 16);
            __m128i c = load128(p + 32);
            __m128i e = load128(p + 48);
            if (Swap) {
                a = swap_red_blue4(a);
                b = swap_red_blue4(b);
                c = swap_red_blue4(c);
                e = swap_red_blue4(e);
            }
            store_16_as_24(d + 3 * x, a, b, c, e);
        }
        for (; x < width; ++x) {
            store24(d + 3 * x, Swap ? reversed24(load32(s + 4 * x)) : load32(s + 4 * x));
        }
    });
}

}  // namespace

// Red lies in byte 0 of a palette entry: the rules of the palette entries.
VECTOR_ENTRY void blit_8_to_15_sse2(uint8_t* destination, int32_t destination_pitch) {
    blit_8_to_16bit<entry_to_15>(destination, destination_pitch);
}
VECTOR_ENTRY void blit_8_to_15_rl_sse2(uint8_t* destination, int32_t destination_pitch) {
    blit_8_to_16bit<entry_to_15_rl>(destination, destination_pitch);
}
VECTOR_ENTRY void blit_8_to_16_sse2(uint8_t* destination, int32_t destination_pitch) {
    blit_8_to_16bit<entry_to_16>(destination, destination_pitch);
}
VECTOR_ENTRY void blit_8_to_16_rl_sse2(uint8_t* destination, int32_t destination_pitch) {
    blit_8_to_16bit<entry_to_16_rl>(destination, destination_pitch);
}

// Red high wants the bytes blue, green, red: the entries with red and blue exchanged.
VECTOR_ENTRY void blit_8_to_24_sse2(uint8_t* destination, int32_t destination_pitch) {
    uint32_t table[256];
    convert_palette<reversed24>(table, gfx_state->palette);
    blit_8_to_24bit(destination, destination_pitch, table);
}
VECTOR_ENTRY void blit_8_to_24_rl_sse2(uint8_t* destination, int32_t destination_pitch) {
    blit_8_to_24bit(destination, destination_pitch, gfx_state->palette);
}

VECTOR_ENTRY void blit_8_to_32_sse2(uint8_t* destination, int32_t destination_pitch) {
    uint32_t table[256];
    convert_palette<swap_red_blue>(table, gfx_state->palette);
    blit_8_to_32bit(destination, destination_pitch, table);
}
VECTOR_ENTRY void blit_8_to_32_rl_sse2(uint8_t* destination, int32_t destination_pitch) {
    blit_8_to_32bit(destination, destination_pitch, gfx_state->palette);
}

VECTOR_ENTRY void blit_16_to_15_sse2(uint8_t* destination, int32_t destination_pitch) {
    blit_16_to_16bit<pair_565_to_555>(destination, destination_pitch, Lanes565To555{});
}
VECTOR_ENTRY void blit_16_to_15_rl_sse2(uint8_t* destination, int32_t destination_pitch) {
    blit_16_to_16bit<pair_565_to_555_rl>(destination, destination_pitch, Lanes565To555RedLow{});
}
VECTOR_ENTRY void blit_16_to_16_rl_sse2(uint8_t* destination, int32_t destination_pitch) {
    blit_16_to_16bit<pair_565_to_565_rl>(destination, destination_pitch, Lanes565To565RedLow{});
}

// The colours of 16-bit sources are computed from the fields, the same ones blit_table holds for
// each order; so these members come in both orders.
VECTOR_ENTRY void blit_16_to_24_sse2(uint8_t* destination, int32_t destination_pitch) {
    blit_16_to_24bit<false, rgb565_to_32>(destination, destination_pitch);
}
VECTOR_ENTRY void blit_16_to_24_rl_sse2(uint8_t* destination, int32_t destination_pitch) {
    blit_16_to_24bit<true, rgb565_to_32_rl>(destination, destination_pitch);
}
VECTOR_ENTRY void blit_16_to_32_sse2(uint8_t* destination, int32_t destination_pitch) {
    blit_16_to_32bit<false, rgb565_to_32>(destination, destination_pitch);
}
VECTOR_ENTRY void blit_16_to_32_rl_sse2(uint8_t* destination, int32_t destination_pitch) {
    blit_16_to_32bit<true, rgb565_to_32_rl>(destination, destination_pitch);
}

// Red lies in byte 2 of a 32-bit pixel, so these use the factor pair of the opposite order to
// the palette members of the MMX set.
VECTOR_ENTRY void blit_32_to_15_sse2(uint8_t* destination, int32_t destination_pitch) {
    blit_32_to_16bit<true, rgb_to_15>(destination, destination_pitch, pack_555_low_first);
}
VECTOR_ENTRY void blit_32_to_15_rl_sse2(uint8_t* destination, int32_t destination_pitch) {
    blit_32_to_16bit<true, rgb_to_15_rl>(destination, destination_pitch, pack_555_high_first);
}
VECTOR_ENTRY void blit_32_to_16_sse2(uint8_t* destination, int32_t destination_pitch) {
    blit_32_to_16bit<false, rgb_to_16>(destination, destination_pitch, pack_565_low_first);
}
VECTOR_ENTRY void blit_32_to_16_rl_sse2(uint8_t* destination, int32_t destination_pitch) {
    blit_32_to_16bit<false, rgb_to_16_rl>(destination, destination_pitch, pack_565_high_first);
}

// Red high wants the bytes blue, green, red: the pixel's own low three bytes.
VECTOR_ENTRY void blit_32_to_24_sse2(uint8_t* destination, int32_t destination_pitch) {
    blit_32_to_24bit<false>(destination, destination_pitch);
}
VECTOR_ENTRY void blit_32_to_24_rl_sse2(uint8_t* destination, int32_t destination_pitch) {
    blit_32_to_24bit<true>(destination, destination_pitch);
}

VECTOR_ENTRY void blit_32_to_32_rl_sse2(uint8_t* destination, int32_t destination_pitch) {
    walk_rows_vector(destination, destination_pitch, 4, [](uint8_t* d, const uint8_t* s, int32_t width) {
        int32_t x = 0;
        for (; x + 4 <= width; x += 4) {
            store128(d + 4 * x, swap_red_blue4(load128(s + 4 * x)));
        }
        for (; x < width; ++x) {
            store32(d + 4 * x, swap_red_blue(load32(s + 4 * x)));
        }
    });
}
