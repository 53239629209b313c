// The MMX blitters: the same pixels as the portable members, four pixels per step (eight for
// 16-bit to 15/16-bit) in 64-bit MMX registers; the pixels of a row that do not fill a step
// are converted one at a time with the portable rules, so every pixel of the row is written and
// nothing beyond it. Each member ends with EMMS so that x87 floating-point code on the same
// thread works afterwards. Members from 8-bit sources put the 256 palette entries through the
// conversion once per call, so that a pixel costs one lookup.
//
// The whole file is compiled for MMX; the 32-bit build does not enable it by default, and the
// selection only hands these members out when the processor test found MMX.
#include <cstddef>
#include <cstring>

#include "gfx/blit/members.h"
#include "gfx/blit/pixel_rules.h"
#include "gfx/state.h"

#pragma GCC target("mmx")
#include <mmintrin.h>

const MmxBlitConstants mmx_blit_constants = {
    0x001F001F001F001FULL,  // mmx_blue565
    0x07C007C007C007C0ULL,  // mmx_green565_top5
    0xFFC0FFC0FFC0FFC0ULL,  // mmx_red_green565_top
    0x07E007E007E007E0ULL,  // mmx_green565
    0x00F800F800F800F8ULL,  // mmx_rb_top5
    0x0400000104000001ULL,  // mmx_mul555_low_first
    0x0001040000010400ULL,  // mmx_mul555_high_first
    0x0000F8000000F800ULL,  // mmx_green_top5
    0x00F800F800F800F8ULL,  // mmx_rb_top5_565
    0x0800000108000001ULL,  // mmx_mul565_low_first
    0x0001080000010800ULL,  // mmx_mul565_high_first
    0x0000FC000000FC00ULL,  // mmx_green_top6
    0x0000FF000000FF00ULL,  // mmx_byte1
    0x00FF000000FF0000ULL,  // mmx_byte2
};

namespace {

inline __m64 load64(const void* p) {
    __m64 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store64(void* p, __m64 v) {
    std::memcpy(p, &v, sizeof v);
}

// Two 32-bit values in one register, the first in the low half.
inline __m64 pair(uint32_t first, uint32_t second) {
    return _mm_unpacklo_pi32(_mm_cvtsi32_si64(static_cast<int>(first)), _mm_cvtsi32_si64(static_cast<int>(second)));
}

// One row, kept out of line so that the row loop has the registers to itself (a call per row,
// never per pixel).
template <typename ConvertRow>
__attribute__((noinline)) void convert_one_row(ConvertRow convert_row, uint8_t* destination, const uint8_t* source,
                                               int32_t width) {
    convert_row(destination, source, width);
}

// Calls convert_row (destination row, source row, width) for every dirty framebuffer row; one
// destination row per framebuffer row. Clears the MMX state at the end.
template <typename ConvertRow>
inline void walk_rows_mmx(uint8_t* destination, int32_t destination_pitch, int32_t bytes_per_pixel,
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
    _mm_empty();
}

// Four pixels of 0x00RRGGBB-like colours in two registers (a: pixels 0, 1; b: pixels 2, 3) to
// 16-bit pixels: the top bits of bytes 0 and 2 placed by multiply-add, green by mask and shift.
// Each 32-bit lane then holds one pixel in its low half.
template <int GreenShift>
inline __m64 to_16bit_lanes(__m64 x, __m64 rb_mask, __m64 factors, __m64 green_mask) {
    const __m64 red_blue = _mm_srli_pi32(_mm_madd_pi16(_mm_and_si64(x, rb_mask), factors), 3);
    const __m64 green = _mm_srli_pi32(_mm_and_si64(x, green_mask), GreenShift);
    return _mm_or_si64(red_blue, green);
}

// The low halves of the four 32-bit lanes of a and b, in order. 15-bit values never exceed
// 0x7FFF and pack with signed saturation; 16-bit values are gathered by interleaving.
template <bool Is15>
inline __m64 pack_lanes(__m64 a, __m64 b) {
    if (Is15) {
        return _mm_packs_pi32(a, b);
    }
    const __m64 evens = _mm_unpacklo_pi16(a, b);  // pixel 0, pixel 2, 0, 0
    const __m64 odds = _mm_unpackhi_pi16(a, b);   // pixel 1, pixel 3, 0, 0
    return _mm_unpacklo_pi16(evens, odds);
}

// Rule of one 8-bit or 32-bit to 15/16-bit member.
struct PackRule {
    const uint64_t* factors;
    const uint64_t* rb_mask;
    const uint64_t* green_mask;
};

// The 256 palette entries through the multiply-add packing, two per step, into 16-bit pixels
// kept sign-extended in 32-bit lanes, so that a signed saturating pack gathers any four of them
// unchanged. Done once per call; the rows then cost one lookup per pixel.
template <bool Is15>
inline void convert_palette_16bit(int32_t* table, const uint32_t* palette, const PackRule& rule) {
    const __m64 factors = load64(rule.factors);
    const __m64 rb_mask = load64(rule.rb_mask);
    const __m64 green_mask = load64(rule.green_mask);
    constexpr int green_shift = Is15 ? 6 : 5;
    for (int32_t i = 0; i < 256; i += 2) {
        const __m64 lanes = to_16bit_lanes<green_shift>(load64(palette + i), rb_mask, factors, green_mask);
        store64(table + i, _mm_srai_pi32(_mm_slli_pi32(lanes, 16), 16));
    }
}

// 8-bit source to a 16-bit destination: four indices per 32-bit load, four pixels per store.
template <bool Is15>
inline void blit_8_to_16bit_mmx(uint8_t* destination, int32_t destination_pitch, const PackRule& rule) {
    int32_t table[256];
    convert_palette_16bit<Is15>(table, gfx_state->palette, rule);
    walk_rows_mmx(destination, destination_pitch, 1, [&table](uint8_t* d, const uint8_t* s, int32_t width) {
        const int32_t steps = width / 4;
        for (int32_t i = 0; i < steps; ++i) {
            const uint32_t indices = load32(s + 4 * i);
            const __m64 a = pair(table[indices & 0xFF], table[(indices >> 8) & 0xFF]);
            const __m64 b = pair(table[(indices >> 16) & 0xFF], table[indices >> 24]);
            store64(d + 8 * i, _mm_packs_pi32(a, b));
        }
        for (int32_t x = steps * 4; x < width; ++x) {
            store16(d + 2 * x, static_cast<uint32_t>(table[s[x]]));
        }
    });
}

template <bool Is15, uint32_t (*Rule)(uint32_t)>
inline void blit_32_to_16bit_mmx(uint8_t* destination, int32_t destination_pitch, const PackRule& rule) {
    const __m64 factors = load64(rule.factors);
    const __m64 rb_mask = load64(rule.rb_mask);
    const __m64 green_mask = load64(rule.green_mask);
    constexpr int green_shift = Is15 ? 6 : 5;
    walk_rows_mmx(destination, destination_pitch, 4, [&](uint8_t* d, const uint8_t* s, int32_t width) {
        const int32_t steps = width / 4;
        for (int32_t i = 0; i < steps; ++i) {
            const __m64 a = load64(s + 16 * i);
            const __m64 b = load64(s + 16 * i + 8);
            const __m64 pa = to_16bit_lanes<green_shift>(a, rb_mask, factors, green_mask);
            const __m64 pb = to_16bit_lanes<green_shift>(b, rb_mask, factors, green_mask);
            store64(d + 8 * i, pack_lanes<Is15>(pa, pb));
        }
        for (int32_t x = steps * 4; x < width; ++x) {
            store16(d + 2 * x, Rule(load32(s + 4 * x)));
        }
    });
}

// 16-bit source to a 16-bit destination, eight pixels per step, rule applied per 16-bit lane;
// PairRule converts the rest one pixel at a time.
template <uint32_t (*PairRule)(uint32_t), typename LaneRule>
inline void blit_16_to_16bit_mmx(uint8_t* destination, int32_t destination_pitch, LaneRule rule) {
    walk_rows_mmx(destination, destination_pitch, 2, [rule](uint8_t* d, const uint8_t* s, int32_t width) {
        const int32_t steps = width / 8;
        for (int32_t i = 0; i < steps; ++i) {
            const __m64 a = load64(s + 16 * i);
            const __m64 b = load64(s + 16 * i + 8);
            store64(d + 16 * i, rule(a));
            store64(d + 16 * i + 8, rule(b));
        }
        for (int32_t x = steps * 8; x < width; ++x) {
            store16(d + 2 * x, PairRule(load16(s + 2 * x)));
        }
    });
}

// The 0x00FFFFFF mask in both 32-bit lanes, made in a register.
inline __m64 low24_mask() {
    const __m64 zero = _mm_setzero_si64();
    return _mm_srli_pi32(_mm_cmpeq_pi32(zero, zero), 8);
}

// Stores the low three bytes of four colours (a: 0, 1; b: 2, 3; top bytes 0) as 12 bytes.
inline void store_12_bytes(uint8_t* d, __m64 a, __m64 b) {
    const __m64 zero = _mm_setzero_si64();
    const __m64 first = _mm_unpacklo_pi32(a, zero);                              // c0 at bits 0..23
    const __m64 second = _mm_slli_si64(_mm_unpackhi_pi32(a, zero), 24);          // c1 at bits 24..47
    const __m64 third = _mm_slli_si64(b, 48);                                    // c2 bits 0..15 at 48..63
    const __m64 rest = _mm_or_si64(_mm_srli_pi32(b, 16), _mm_srli_si64(b, 24));  // c2 >> 16, c3 << 8
    store64(d, _mm_or_si64(_mm_or_si64(first, second), third));
    store32(d + 8, static_cast<uint32_t>(_mm_cvtsi64_si32(rest)));
}

// Red and blue bytes of each 32-bit lane exchanged, green kept, top byte cleared.
inline __m64 swap_red_blue(__m64 p, __m64 byte1, __m64 byte2) {
    const __m64 green = _mm_and_si64(p, byte1);
    const __m64 low_to_high = _mm_and_si64(_mm_slli_pi32(p, 16), byte2);
    const __m64 high_to_low = _mm_srli_pi32(_mm_and_si64(p, byte2), 16);
    return _mm_or_si64(_mm_or_si64(green, low_to_high), high_to_low);
}

// The 256 palette entries as 32-bit colours with a clear top byte, two per step: red and blue
// exchanged (Swap) or as they are.
template <bool Swap>
inline void convert_palette_32bit(uint32_t* table, const uint32_t* palette) {
    const __m64 byte1 = load64(&mmx_blit_constants.mmx_byte1);
    const __m64 byte2 = load64(&mmx_blit_constants.mmx_byte2);
    const __m64 mask = low24_mask();
    for (int32_t i = 0; i < 256; i += 2) {
        const __m64 p = load64(palette + i);
        store64(table + i, Swap ? swap_red_blue(p, byte1, byte2) : _mm_and_si64(p, mask));
    }
}

// 8-bit source to 24 bits from a converted palette: four pixels packed into 12 bytes.
inline void blit_8_to_24_mmx_from(uint8_t* destination, int32_t destination_pitch, const uint32_t* table) {
    walk_rows_mmx(destination, destination_pitch, 1, [table](uint8_t* d, const uint8_t* s, int32_t width) {
        const int32_t steps = width / 4;
        for (int32_t i = 0; i < steps; ++i) {
            const uint32_t indices = load32(s + 4 * i);
            store_12_bytes(d + 12 * i, pair(table[indices & 0xFF], table[(indices >> 8) & 0xFF]),
                           pair(table[(indices >> 16) & 0xFF], table[indices >> 24]));
        }
        for (int32_t x = steps * 4; x < width; ++x) {
            store24(d + 3 * x, table[s[x]]);
        }
    });
}

// 8-bit source to 32 bits from a palette: four pixels per step as two 64-bit stores.
inline void blit_8_to_32_mmx_from(uint8_t* destination, int32_t destination_pitch, const uint32_t* table) {
    walk_rows_mmx(destination, destination_pitch, 1, [table](uint8_t* d, const uint8_t* s, int32_t width) {
        const int32_t steps = width / 4;
        for (int32_t i = 0; i < steps; ++i) {
            const uint32_t indices = load32(s + 4 * i);
            store64(d + 16 * i, pair(table[indices & 0xFF], table[(indices >> 8) & 0xFF]));
            store64(d + 16 * i + 8, pair(table[(indices >> 16) & 0xFF], table[indices >> 24]));
        }
        for (int32_t x = steps * 4; x < width; ++x) {
            store32(d + 4 * x, table[s[x]]);
        }
    });
}

const PackRule rule_555_high_first = {&mmx_blit_constants.mmx_mul555_high_first, &mmx_blit_constants.mmx_rb_top5,
                                      &mmx_blit_constants.mmx_green_top5};
const PackRule rule_555_low_first = {&mmx_blit_constants.mmx_mul555_low_first, &mmx_blit_constants.mmx_rb_top5,
                                     &mmx_blit_constants.mmx_green_top5};
const PackRule rule_565_high_first = {&mmx_blit_constants.mmx_mul565_high_first, &mmx_blit_constants.mmx_rb_top5_565,
                                      &mmx_blit_constants.mmx_green_top6};
const PackRule rule_565_low_first = {&mmx_blit_constants.mmx_mul565_low_first, &mmx_blit_constants.mmx_rb_top5_565,
                                     &mmx_blit_constants.mmx_green_top6};

}  // namespace

// Red lies in byte 0 of a palette entry and in byte 2 of a 32-bit pixel, so the 32-bit members
// use the factor pair of the opposite order.
void blit_8_to_15_mmx(uint8_t* destination, int32_t destination_pitch) {
    blit_8_to_16bit_mmx<true>(destination, destination_pitch, rule_555_high_first);
}
void blit_8_to_15_rl_mmx(uint8_t* destination, int32_t destination_pitch) {
    blit_8_to_16bit_mmx<true>(destination, destination_pitch, rule_555_low_first);
}
void blit_8_to_16_mmx(uint8_t* destination, int32_t destination_pitch) {
    blit_8_to_16bit_mmx<false>(destination, destination_pitch, rule_565_high_first);
}
void blit_8_to_16_rl_mmx(uint8_t* destination, int32_t destination_pitch) {
    blit_8_to_16bit_mmx<false>(destination, destination_pitch, rule_565_low_first);
}
void blit_32_to_15_mmx(uint8_t* destination, int32_t destination_pitch) {
    blit_32_to_16bit_mmx<true, rgb_to_15>(destination, destination_pitch, rule_555_low_first);
}
void blit_32_to_15_rl_mmx(uint8_t* destination, int32_t destination_pitch) {
    blit_32_to_16bit_mmx<true, rgb_to_15_rl>(destination, destination_pitch, rule_555_high_first);
}
void blit_32_to_16_mmx(uint8_t* destination, int32_t destination_pitch) {
    blit_32_to_16bit_mmx<false, rgb_to_16>(destination, destination_pitch, rule_565_low_first);
}
void blit_32_to_16_rl_mmx(uint8_t* destination, int32_t destination_pitch) {
    blit_32_to_16bit_mmx<false, rgb_to_16_rl>(destination, destination_pitch, rule_565_high_first);
}

// Red high wants 0x00RRGGBB (blue, green, red in memory for 24 bits): the entries with red and
// blue exchanged. Red low takes the entries as they are.
void blit_8_to_24_mmx(uint8_t* destination, int32_t destination_pitch) {
    uint32_t table[256];
    convert_palette_32bit<true>(table, gfx_state->palette);
    blit_8_to_24_mmx_from(destination, destination_pitch, table);
}
void blit_8_to_24_rl_mmx(uint8_t* destination, int32_t destination_pitch) {
    uint32_t table[256];
    convert_palette_32bit<false>(table, gfx_state->palette);
    blit_8_to_24_mmx_from(destination, destination_pitch, table);
}
void blit_8_to_32_mmx(uint8_t* destination, int32_t destination_pitch) {
    uint32_t table[256];
    convert_palette_32bit<true>(table, gfx_state->palette);
    blit_8_to_32_mmx_from(destination, destination_pitch, table);
}
void blit_8_to_32_rl_mmx(uint8_t* destination, int32_t destination_pitch) {
    blit_8_to_32_mmx_from(destination, destination_pitch, gfx_state->palette);
}

void blit_16_to_15_mmx(uint8_t* destination, int32_t destination_pitch) {
    const __m64 red_green = load64(&mmx_blit_constants.mmx_red_green565_top);
    const __m64 blue = load64(&mmx_blit_constants.mmx_blue565);
    blit_16_to_16bit_mmx<pair_565_to_555>(destination, destination_pitch, [red_green, blue](__m64 p) {
        return _mm_or_si64(_mm_srli_pi16(_mm_and_si64(p, red_green), 1), _mm_and_si64(p, blue));
    });
}

void blit_16_to_15_rl_mmx(uint8_t* destination, int32_t destination_pitch) {
    const __m64 green = load64(&mmx_blit_constants.mmx_green565_top5);
    blit_16_to_16bit_mmx<pair_565_to_555_rl>(destination, destination_pitch, [green](__m64 p) {
        return _mm_or_si64(_mm_or_si64(_mm_srli_pi16(p, 11), _mm_slli_pi16(p, 10)),
                           _mm_srli_pi16(_mm_and_si64(p, green), 1));
    });
}

void blit_16_to_16_rl_mmx(uint8_t* destination, int32_t destination_pitch) {
    const __m64 green = load64(&mmx_blit_constants.mmx_green565);
    blit_16_to_16bit_mmx<pair_565_to_565_rl>(destination, destination_pitch, [green](__m64 p) {
        return _mm_or_si64(_mm_or_si64(_mm_srli_pi16(p, 11), _mm_slli_pi16(p, 11)), _mm_and_si64(p, green));
    });
}

// Two 16-bit pixels (one 32-bit load) through the two halves of blit_table into one register;
// the table entries go straight from memory into MMX registers and are combined there.
inline __m64 two_from_table(const uint32_t* low, const uint32_t* high, const uint8_t* s) {
    const uint32_t q = load32(s);
    const __m64 first = _mm_or_si64(_mm_cvtsi32_si64(static_cast<int>(low[q & 0xFF])),
                                    _mm_cvtsi32_si64(static_cast<int>(high[(q >> 8) & 0xFF])));
    const __m64 second = _mm_or_si64(_mm_cvtsi32_si64(static_cast<int>(low[(q >> 16) & 0xFF])),
                                     _mm_cvtsi32_si64(static_cast<int>(high[q >> 24])));
    return _mm_unpacklo_pi32(first, second);
}

void blit_16_to_24_mmx(uint8_t* destination, int32_t destination_pitch) {
    const uint32_t* low = blit_table;
    const uint32_t* high = blit_table + 256;
    walk_rows_mmx(destination, destination_pitch, 2, [low, high](uint8_t* d, const uint8_t* s, int32_t width) {
        const uint8_t* const end = s + width / 4 * 8;
        for (; s != end; s += 8, d += 12) {
            const __m64 a = two_from_table(low, high, s);
            store_12_bytes(d, a, two_from_table(low, high, s + 4));
        }
        for (int32_t x = 0; x < width % 4; ++x) {
            store24(d + 3 * x, from_blit_table(low, load16(s + 2 * x)));
        }
    });
}

void blit_16_to_32_mmx(uint8_t* destination, int32_t destination_pitch) {
    const uint32_t* low = blit_table;
    const uint32_t* high = blit_table + 256;
    walk_rows_mmx(destination, destination_pitch, 2, [low, high](uint8_t* d, const uint8_t* s, int32_t width) {
        const uint8_t* const end = s + width / 4 * 8;
        for (; s != end; s += 8, d += 16) {
            store64(d, two_from_table(low, high, s));
            store64(d + 8, two_from_table(low, high, s + 4));
        }
        for (int32_t x = 0; x < width % 4; ++x) {
            store32(d + 4 * x, from_blit_table(low, load16(s + 2 * x)));
        }
    });
}

void blit_32_to_24_mmx(uint8_t* destination, int32_t destination_pitch) {
    const __m64 mask = low24_mask();
    walk_rows_mmx(destination, destination_pitch, 4, [mask](uint8_t* d, const uint8_t* s, int32_t width) {
        const int32_t steps = width / 4;
        for (int32_t i = 0; i < steps; ++i) {
            store_12_bytes(d + 12 * i, _mm_and_si64(load64(s + 16 * i), mask),
                           _mm_and_si64(load64(s + 16 * i + 8), mask));
        }
        for (int32_t x = steps * 4; x < width; ++x) {
            store24(d + 3 * x, load32(s + 4 * x));
        }
    });
}

// The byte reversal (red, green, blue out of 0x??RRGGBB) is cheaper per pixel in an integer
// register than in MMX, which has no byte shuffle; the packing runs in MMX.
void blit_32_to_24_rl_mmx(uint8_t* destination, int32_t destination_pitch) {
    walk_rows_mmx(destination, destination_pitch, 4, [](uint8_t* d, const uint8_t* s, int32_t width) {
        const int32_t steps = width / 4;
        for (int32_t i = 0; i < steps; ++i) {
            const uint8_t* p = s + 16 * i;
            store_12_bytes(d + 12 * i, pair(__builtin_bswap32(load32(p)) >> 8, __builtin_bswap32(load32(p + 4)) >> 8),
                           pair(__builtin_bswap32(load32(p + 8)) >> 8, __builtin_bswap32(load32(p + 12)) >> 8));
        }
        for (int32_t x = steps * 4; x < width; ++x) {
            store24(d + 3 * x, reversed24(load32(s + 4 * x)));
        }
    });
}

// Per 32-bit lane: green kept, red moved down, blue moved up; green also lands in the top byte,
// which the display ignores.
void blit_32_to_32_rl_mmx(uint8_t* destination, int32_t destination_pitch) {
    const __m64 byte1 = load64(&mmx_blit_constants.mmx_byte1);
    const __m64 byte2 = load64(&mmx_blit_constants.mmx_byte2);
    walk_rows_mmx(destination, destination_pitch, 4, [byte1, byte2](uint8_t* d, const uint8_t* s, int32_t width) {
        const int32_t steps = width / 4;
        for (int32_t i = 0; i < steps; ++i) {
            for (int32_t half = 0; half < 2; ++half) {
                const __m64 p = load64(s + 16 * i + 8 * half);
                const __m64 swapped = _mm_or_si64(_mm_or_si64(_mm_and_si64(p, byte1), _mm_slli_pi32(p, 16)),
                                                  _mm_srli_pi32(_mm_and_si64(p, byte2), 16));
                store64(d + 16 * i + 8 * half, swapped);
            }
        }
        for (int32_t x = steps * 4; x < width; ++x) {
            store32(d + 4 * x, swap_red_blue(load32(s + 4 * x)));
        }
    });
}
