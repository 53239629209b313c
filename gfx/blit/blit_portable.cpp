// The portable blitters: plain C++ conversion of the dirty rows of the visible page.
//
// Every member reads the geometry once, walks height x row_repeat destination rows (framebuffer
// row r feeds destination rows r x row_repeat .. r x row_repeat + row_repeat - 1), converts the
// dirty ones in whole units and leaves clean rows untouched. The per-pixel work is inlined into
// the row loops; loads and stores go through memcpy so that unaligned rows are fine.
#include <cstddef>
#include <cstring>

#include "gfx/blit/members.h"
#include "gfx/image.h"
#include "gfx/state.h"

namespace {

inline uint16_t load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, sizeof v);
}

// Calls convert_row (destination row, source row, width) for every destination row whose
// framebuffer row is dirty.
template <typename ConvertRow>
inline void walk_rows(uint8_t* destination, int32_t destination_pitch, ConvertRow convert_row) {
    const GfxState* state = gfx_state;
    const uint8_t* source = state->visible_page;
    const int32_t pitch = state->pitch;
    const int32_t width = state->width;
    const int32_t height = state->height;
    const int32_t row_repeat = state->row_repeat;
    const uint8_t* dirty = state->dirty_lines;
    for (int32_t row = 0; row < height; ++row) {
        if (dirty[row] != 0) {
            for (int32_t repeat = 0; repeat < row_repeat; ++repeat) {
                convert_row(destination, source, width);
                destination += destination_pitch;
            }
        } else {
            for (int32_t repeat = 0; repeat < row_repeat; ++repeat) {
                destination += destination_pitch;
            }
        }
        source += pitch;
    }
}

// --- Pixel rules. Palette entries are r | g << 8 | b << 16; 32-bit pixels 0x??RRGGBB. ---

inline uint32_t entry_to_15(uint32_t e) {
    return ((e & 0xF8) << 7) | ((e >> 6) & 0x03E0) | ((e >> 19) & 0x1F);
}
inline uint32_t entry_to_15_rl(uint32_t e) {
    return ((e >> 3) & 0x1F) | ((e >> 6) & 0x03E0) | ((e >> 9) & 0x7C00);
}
inline uint32_t entry_to_16(uint32_t e) {
    return ((e & 0xF8) << 8) | ((e >> 5) & 0x07E0) | ((e >> 19) & 0x1F);
}
inline uint32_t entry_to_16_rl(uint32_t e) {
    return ((e >> 3) & 0x1F) | ((e >> 5) & 0x07E0) | ((e >> 8) & 0xF800);
}

inline uint32_t rgb_to_15(uint32_t p) {
    return ((p >> 9) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 3) & 0x1F);
}
inline uint32_t rgb_to_15_rl(uint32_t p) {
    return ((p >> 19) & 0x1F) | ((p >> 6) & 0x03E0) | ((p << 7) & 0x7C00);
}
inline uint32_t rgb_to_16(uint32_t p) {
    return ((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x1F);
}
inline uint32_t rgb_to_16_rl(uint32_t p) {
    return ((p >> 19) & 0x1F) | ((p >> 5) & 0x07E0) | ((p << 8) & 0xF800);
}

// Red and blue bytes exchanged, green kept, top byte cleared.
inline uint32_t swap_red_blue(uint32_t p) {
    return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}

// Two RGB565 pixels in one 32-bit word (first pixel in the low half).
inline uint32_t pair_565_to_555(uint32_t q) {
    return (q & 0x001F001F) | ((q >> 1) & 0x7FE07FE0);
}
inline uint32_t pair_565_to_555_rl(uint32_t q) {
    return ((q >> 11) & 0x001F001F) | ((q >> 1) & 0x03E003E0) | ((q & 0x001F001F) << 10);
}
inline uint32_t pair_565_to_565_rl(uint32_t q) {
    return ((q >> 11) & 0x001F001F) | (q & 0x07E007E0) | ((q & 0x001F001F) << 11);
}

// --- Row shapes. ---

// 8-bit source to a 16-bit destination, two pixels per 32-bit store.
template <typename ToPixel>
inline void blit_8_to_16bit(uint8_t* destination, int32_t destination_pitch, ToPixel to_pixel) {
    const uint32_t* palette = gfx_state->palette;
    walk_rows(destination, destination_pitch, [palette, to_pixel](uint8_t* d, const uint8_t* s, int32_t width) {
        const int32_t pairs = width / 2;
        for (int32_t i = 0; i < pairs; ++i) {
            const uint32_t p0 = to_pixel(palette[s[2 * i]]);
            const uint32_t p1 = to_pixel(palette[s[2 * i + 1]]);
            store32(d + 4 * i, p0 | (p1 << 16));
        }
    });
}

// 32-bit source to a 16-bit destination, two pixels per 32-bit store.
template <typename ToPixel>
inline void blit_32_to_16bit(uint8_t* destination, int32_t destination_pitch, ToPixel to_pixel) {
    walk_rows(destination, destination_pitch, [to_pixel](uint8_t* d, const uint8_t* s, int32_t width) {
        const int32_t pairs = width / 2;
        for (int32_t i = 0; i < pairs; ++i) {
            const uint32_t p0 = to_pixel(load32(s + 8 * i));
            const uint32_t p1 = to_pixel(load32(s + 8 * i + 4));
            store32(d + 4 * i, p0 | (p1 << 16));
        }
    });
}

// 16-bit source to a 16-bit destination, two pixels converted together in one 32-bit word.
template <typename PairRule>
inline void blit_16_to_16bit(uint8_t* destination, int32_t destination_pitch, PairRule pair_rule) {
    walk_rows(destination, destination_pitch, [pair_rule](uint8_t* d, const uint8_t* s, int32_t width) {
        const int32_t pairs = width / 2;
        for (int32_t i = 0; i < pairs; ++i) {
            store32(d + 4 * i, pair_rule(load32(s + 4 * i)));
        }
    });
}

// One pixel to three bytes in memory order: byte 0, 1, 2 of the 32-bit colour.
inline void store24(uint8_t* d, uint32_t c) {
    d[0] = static_cast<uint8_t>(c);
    d[1] = static_cast<uint8_t>(c >> 8);
    d[2] = static_cast<uint8_t>(c >> 16);
}

}  // namespace

void blit_copy(uint8_t* destination, int32_t destination_pitch) {
    const int32_t pitch = gfx_state->pitch;
    walk_rows(destination, destination_pitch,
              [pitch](uint8_t* d, const uint8_t* s, int32_t) { mem_copy(d, s, static_cast<size_t>(pitch)); });
}

void blit_8_to_15(uint8_t* destination, int32_t destination_pitch) {
    blit_8_to_16bit(destination, destination_pitch, entry_to_15);
}
void blit_8_to_15_rl(uint8_t* destination, int32_t destination_pitch) {
    blit_8_to_16bit(destination, destination_pitch, entry_to_15_rl);
}
void blit_8_to_16(uint8_t* destination, int32_t destination_pitch) {
    blit_8_to_16bit(destination, destination_pitch, entry_to_16);
}
void blit_8_to_16_rl(uint8_t* destination, int32_t destination_pitch) {
    blit_8_to_16bit(destination, destination_pitch, entry_to_16_rl);
}

// Red high wants the bytes blue, green, red: the entry's bytes 2, 1, 0.
void blit_8_to_24(uint8_t* destination, int32_t destination_pitch) {
    const uint32_t* palette = gfx_state->palette;
    walk_rows(destination, destination_pitch, [palette](uint8_t* d, const uint8_t* s, int32_t width) {
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t e = palette[s[x]];
            d[3 * x] = static_cast<uint8_t>(e >> 16);
            d[3 * x + 1] = static_cast<uint8_t>(e >> 8);
            d[3 * x + 2] = static_cast<uint8_t>(e);
        }
    });
}

void blit_8_to_24_rl(uint8_t* destination, int32_t destination_pitch) {
    const uint32_t* palette = gfx_state->palette;
    walk_rows(destination, destination_pitch, [palette](uint8_t* d, const uint8_t* s, int32_t width) {
        for (int32_t x = 0; x < width; ++x) {
            store24(d + 3 * x, palette[s[x]]);
        }
    });
}

void blit_8_to_32(uint8_t* destination, int32_t destination_pitch) {
    const uint32_t* palette = gfx_state->palette;
    walk_rows(destination, destination_pitch, [palette](uint8_t* d, const uint8_t* s, int32_t width) {
        for (int32_t x = 0; x < width; ++x) {
            store32(d + 4 * x, swap_red_blue(palette[s[x]]));
        }
    });
}

void blit_8_to_32_rl(uint8_t* destination, int32_t destination_pitch) {
    const uint32_t* palette = gfx_state->palette;
    walk_rows(destination, destination_pitch, [palette](uint8_t* d, const uint8_t* s, int32_t width) {
        for (int32_t x = 0; x < width; ++x) {
            store32(d + 4 * x, palette[s[x]]);
        }
    });
}

void blit_16_to_15(uint8_t* destination, int32_t destination_pitch) {
    blit_16_to_16bit(destination, destination_pitch, pair_565_to_555);
}
void blit_16_to_15_rl(uint8_t* destination, int32_t destination_pitch) {
    blit_16_to_16bit(destination, destination_pitch, pair_565_to_555_rl);
}
void blit_16_to_16_rl(uint8_t* destination, int32_t destination_pitch) {
    blit_16_to_16bit(destination, destination_pitch, pair_565_to_565_rl);
}

// Four colours from blit_table, their low three bytes packed into three 32-bit words.
void blit_16_to_24(uint8_t* destination, int32_t destination_pitch) {
    const uint32_t* low = blit_table;
    const uint32_t* high = blit_table + 256;
    walk_rows(destination, destination_pitch, [low, high](uint8_t* d, const uint8_t* s, int32_t width) {
        const int32_t quads = width / 4;
        for (int32_t i = 0; i < quads; ++i) {
            const uint8_t* p = s + 8 * i;
            const uint32_t c0 = low[p[0]] | high[p[1]];
            const uint32_t c1 = low[p[2]] | high[p[3]];
            const uint32_t c2 = low[p[4]] | high[p[5]];
            const uint32_t c3 = low[p[6]] | high[p[7]];
            uint8_t* q = d + 12 * i;
            store32(q, c0 | (c1 << 24));
            store32(q + 4, (c1 >> 8) | (c2 << 16));
            store32(q + 8, (c2 >> 16) | (c3 << 8));
        }
    });
}

void blit_16_to_32(uint8_t* destination, int32_t destination_pitch) {
    const uint32_t* low = blit_table;
    const uint32_t* high = blit_table + 256;
    walk_rows(destination, destination_pitch, [low, high](uint8_t* d, const uint8_t* s, int32_t width) {
        const int32_t pairs = width / 2;
        for (int32_t i = 0; i < pairs; ++i) {
            const uint8_t* p = s + 4 * i;
            store32(d + 8 * i, low[p[0]] | high[p[1]]);
            store32(d + 8 * i + 4, low[p[2]] | high[p[3]]);
        }
    });
}

void blit_32_to_15(uint8_t* destination, int32_t destination_pitch) {
    blit_32_to_16bit(destination, destination_pitch, rgb_to_15);
}
void blit_32_to_15_rl(uint8_t* destination, int32_t destination_pitch) {
    blit_32_to_16bit(destination, destination_pitch, rgb_to_15_rl);
}
void blit_32_to_16(uint8_t* destination, int32_t destination_pitch) {
    blit_32_to_16bit(destination, destination_pitch, rgb_to_16);
}
void blit_32_to_16_rl(uint8_t* destination, int32_t destination_pitch) {
    blit_32_to_16bit(destination, destination_pitch, rgb_to_16_rl);
}

// Red high wants the bytes blue, green, red: the pixel's own low three bytes.
void blit_32_to_24(uint8_t* destination, int32_t destination_pitch) {
    walk_rows(destination, destination_pitch, [](uint8_t* d, const uint8_t* s, int32_t width) {
        for (int32_t x = 0; x < width; ++x) {
            store24(d + 3 * x, load32(s + 4 * x));
        }
    });
}

void blit_32_to_24_rl(uint8_t* destination, int32_t destination_pitch) {
    walk_rows(destination, destination_pitch, [](uint8_t* d, const uint8_t* s, int32_t width) {
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t p = load32(s + 4 * x);
            d[3 * x] = static_cast<uint8_t>(p >> 16);
            d[3 * x + 1] = static_cast<uint8_t>(p >> 8);
            d[3 * x + 2] = static_cast<uint8_t>(p);
        }
    });
}

void blit_32_to_32_rl(uint8_t* destination, int32_t destination_pitch) {
    walk_rows(destination, destination_pitch, [](uint8_t* d, const uint8_t* s, int32_t width) {
        for (int32_t x = 0; x < width; ++x) {
            store32(d + 4 * x, swap_red_blue(load32(s + 4 * x)));
        }
    });
}
