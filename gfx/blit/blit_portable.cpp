// The portable blitters: plain C++ conversion of the dirty rows of the visible page.
//
// Every member reads the geometry once, walks height x row_repeat destination rows (framebuffer
// row r feeds destination rows r x row_repeat .. r x row_repeat + row_repeat - 1), converts the
// every pixel of the dirty ones and leaves clean rows untouched. Members that convert two or four
// pixels per step finish a row with the pixels that do not fill a step, one at a time, so that a
// row of any width is complete and nothing beyond its width pixels is written. The per-pixel work
// is inlined into the row loops; loads and stores go through memcpy so that unaligned rows are
// fine. Members
// from 8-bit sources put the 256 palette entries through their pixel rule once per call, so
// that a pixel costs one lookup.
#include <cstddef>
#include <cstring>

#include "gfx/blit/members.h"
#include "gfx/blit/pixel_rules.h"
#include "gfx/image.h"
#include "gfx/state.h"

namespace {

// One row, kept out of line so that the row loop has the registers to itself (a call per row,
// never per pixel).
template <typename ConvertRow>
__attribute__((noinline)) void convert_one_row(ConvertRow convert_row, uint8_t* destination, const uint8_t* source,
                                               int32_t width) {
    convert_row(destination, source, width);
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
                convert_one_row(convert_row, destination, source, width);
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

// --- Row shapes. The pixel rule is a template argument so that it is inlined. ---

// The 256 palette entries through a pixel rule, once per call, so that each pixel costs one
// lookup.
template <typename Entry, uint32_t (*Rule)(uint32_t)>
inline void convert_palette(Entry* table, const uint32_t* palette) {
    for (int32_t i = 0; i < 256; ++i) {
        table[i] = static_cast<Entry>(Rule(palette[i]));
    }
}

// 8-bit source to a 16-bit destination, two pixels per 32-bit store. The converted palette is
// kept twice, once shifted into the high half, so that a pair costs two lookups and an OR.
template <uint32_t (*Rule)(uint32_t)>
inline void blit_8_to_16bit(uint8_t* destination, int32_t destination_pitch) {
    uint32_t first[256];
    uint32_t second[256];
    convert_palette<uint32_t, Rule>(first, gfx_state->palette);
    for (int32_t i = 0; i < 256; ++i) {
        second[i] = first[i] << 16;
    }
    walk_rows(destination, destination_pitch, [&first, &second](uint8_t* d, const uint8_t* s, int32_t width) {
        const int32_t pairs = width / 2;
        for (int32_t i = 0; i < pairs; ++i) {
            store32(d + 4 * i, first[s[2 * i]] | second[s[2 * i + 1]]);
        }
        if (width & 1) {
            store16(d + 2 * (width - 1), first[s[width - 1]]);
        }
    });
}

// 8-bit source to 24 bits; Rule gives the colour whose low three bytes are stored, top byte
// clear. Four pixels go out as three words, the last width mod 4 pixels byte by byte.
template <uint32_t (*Rule)(uint32_t)>
inline void blit_8_to_24bit(uint8_t* destination, int32_t destination_pitch) {
    uint32_t table[256];
    convert_palette<uint32_t, Rule>(table, gfx_state->palette);
    walk_rows(destination, destination_pitch, [&table](uint8_t* d, const uint8_t* s, int32_t width) {
        int32_t x = 0;
        for (; x + 4 <= width; x += 4) {
            store_four_as_24(d + 3 * x, table[s[x]], table[s[x + 1]], table[s[x + 2]], table[s[x + 3]]);
        }
        for (; x < width; ++x) {
            store24(d + 3 * x, table[s[x]]);
        }
    });
}

// 8-bit source to 32 bits through a table of finished colours, four indices per load.
inline void blit_8_to_32bit(uint8_t* destination, int32_t destination_pitch, const uint32_t* table) {
    walk_rows(destination, destination_pitch, [table](uint8_t* d, const uint8_t* s, int32_t width) {
        int32_t x = 0;
        for (; x + 4 <= width; x += 4) {
            const uint32_t indices = load32(s + x);
            store32(d + 4 * x, table[indices & 0xFF]);
            store32(d + 4 * x + 4, table[(indices >> 8) & 0xFF]);
            store32(d + 4 * x + 8, table[(indices >> 16) & 0xFF]);
            store32(d + 4 * x + 12, table[indices >> 24]);
        }
        for (; x < width; ++x) {
            store32(d + 4 * x, table[s[x]]);
        }
    });
}

// 32-bit source to a 16-bit destination, two pixels per 32-bit store.
template <uint32_t (*Rule)(uint32_t)>
inline void blit_32_to_16bit(uint8_t* destination, int32_t destination_pitch) {
    walk_rows(destination, destination_pitch, [](uint8_t* d, const uint8_t* s, int32_t width) {
        const int32_t pairs = width / 2;
        for (int32_t i = 0; i < pairs; ++i) {
            store32(d + 4 * i, Rule(load32(s + 8 * i)) | (Rule(load32(s + 8 * i + 4)) << 16));
        }
        if (width & 1) {
            store16(d + 2 * (width - 1), Rule(load32(s + 4 * (width - 1))));
        }
    });
}

// 32-bit source to 24 bits; Rule gives the colour whose low three bytes are stored, top byte
// clear.
template <uint32_t (*Rule)(uint32_t)>
inline void blit_32_to_24bit(uint8_t* destination, int32_t destination_pitch) {
    walk_rows(destination, destination_pitch, [](uint8_t* d, const uint8_t* s, int32_t width) {
        int32_t x = 0;
        for (; x + 4 <= width; x += 4) {
            const uint8_t* p = s + 4 * x;
            store_four_as_24(d + 3 * x, Rule(load32(p)), Rule(load32(p + 4)), Rule(load32(p + 8)),
                             Rule(load32(p + 12)));
        }
        for (; x < width; ++x) {
            store24(d + 3 * x, Rule(load32(s + 4 * x)));
        }
    });
}

// 16-bit source to a 16-bit destination, two pixels converted together in one 32-bit word; the
// last pixel of an odd row alone, with a zero partner.
template <uint32_t (*PairRule)(uint32_t)>
inline void blit_16_to_16bit(uint8_t* destination, int32_t destination_pitch) {
    walk_rows(destination, destination_pitch, [](uint8_t* d, const uint8_t* s, int32_t width) {
        const int32_t pairs = width / 2;
        for (int32_t i = 0; i < pairs; ++i) {
            store32(d + 4 * i, PairRule(load32(s + 4 * i)));
        }
        if (width & 1) {
            store16(d + 2 * (width - 1), PairRule(load16(s + 2 * (width - 1))));
        }
    });
}

}  // namespace

// Rows whose source and destination are both contiguous (same pitch, no repetition) are copied
// as one block per run of dirty rows.
void blit_copy(uint8_t* destination, int32_t destination_pitch) {
    const GfxState* state = gfx_state;
    const int32_t pitch = state->pitch;
    if (destination_pitch == pitch && state->row_repeat == 1) {
        const uint8_t* source = state->visible_page;
        const uint8_t* dirty = state->dirty_lines;
        const int32_t height = state->height;
        int32_t row = 0;
        while (row < height) {
            if (dirty[row] == 0) {
                ++row;
                continue;
            }
            int32_t end = row + 1;
            while (end < height && dirty[end] != 0) {
                ++end;
            }
            const ptrdiff_t offset = static_cast<ptrdiff_t>(row) * pitch;
            mem_copy(destination + offset, source + offset, static_cast<size_t>(end - row) * pitch);
            row = end;
        }
        return;
    }
    walk_rows(destination, destination_pitch,
              [pitch](uint8_t* d, const uint8_t* s, int32_t) { mem_copy(d, s, static_cast<size_t>(pitch)); });
}

void blit_8_to_15(uint8_t* destination, int32_t destination_pitch) {
    blit_8_to_16bit<entry_to_15>(destination, destination_pitch);
}
void blit_8_to_15_rl(uint8_t* destination, int32_t destination_pitch) {
    blit_8_to_16bit<entry_to_15_rl>(destination, destination_pitch);
}
void blit_8_to_16(uint8_t* destination, int32_t destination_pitch) {
    blit_8_to_16bit<entry_to_16>(destination, destination_pitch);
}
void blit_8_to_16_rl(uint8_t* destination, int32_t destination_pitch) {
    blit_8_to_16bit<entry_to_16_rl>(destination, destination_pitch);
}

// Red high wants the bytes blue, green, red: the entry with red and blue exchanged.
void blit_8_to_24(uint8_t* destination, int32_t destination_pitch) {
    blit_8_to_24bit<reversed24>(destination, destination_pitch);
}
void blit_8_to_24_rl(uint8_t* destination, int32_t destination_pitch) {
    blit_8_to_24bit<low24>(destination, destination_pitch);
}

void blit_8_to_32(uint8_t* destination, int32_t destination_pitch) {
    uint32_t table[256];
    convert_palette<uint32_t, swap_red_blue>(table, gfx_state->palette);
    blit_8_to_32bit(destination, destination_pitch, table);
}

void blit_8_to_32_rl(uint8_t* destination, int32_t destination_pitch) {
    blit_8_to_32bit(destination, destination_pitch, gfx_state->palette);
}

void blit_16_to_15(uint8_t* destination, int32_t destination_pitch) {
    blit_16_to_16bit<pair_565_to_555>(destination, destination_pitch);
}
void blit_16_to_15_rl(uint8_t* destination, int32_t destination_pitch) {
    blit_16_to_16bit<pair_565_to_555_rl>(destination, destination_pitch);
}
void blit_16_to_16_rl(uint8_t* destination, int32_t destination_pitch) {
    blit_16_to_16bit<pair_565_to_565_rl>(destination, destination_pitch);
}

// Four colours from blit_table, their low three bytes packed into three 32-bit words; the last
// width mod 4 pixels three bytes each.
void blit_16_to_24(uint8_t* destination, int32_t destination_pitch) {
    const uint32_t* table = blit_table;
    const uint32_t* low = table;
    const uint32_t* high = table + 256;
    walk_rows(destination, destination_pitch, [table, low, high](uint8_t* d, const uint8_t* s, int32_t width) {
        const int32_t quads = width / 4;
        for (int32_t i = 0; i < quads; ++i) {
            const uint32_t first = load32(s + 8 * i);
            const uint32_t second = load32(s + 8 * i + 4);
            store_four_as_24(d + 12 * i, low[first & 0xFF] | high[(first >> 8) & 0xFF],
                             low[(first >> 16) & 0xFF] | high[first >> 24],
                             low[second & 0xFF] | high[(second >> 8) & 0xFF],
                             low[(second >> 16) & 0xFF] | high[second >> 24]);
        }
        for (int32_t x = quads * 4; x < width; ++x) {
            store24(d + 3 * x, from_blit_table(table, load16(s + 2 * x)));
        }
    });
}

void blit_16_to_32(uint8_t* destination, int32_t destination_pitch) {
    const uint32_t* low = blit_table;
    const uint32_t* high = blit_table + 256;
    walk_rows(destination, destination_pitch, [low, high](uint8_t* d, const uint8_t* s, int32_t width) {
        const int32_t pairs = width / 2;
        for (int32_t i = 0; i < pairs; ++i) {
            const uint32_t two = load32(s + 4 * i);
            store32(d + 8 * i, low[two & 0xFF] | high[(two >> 8) & 0xFF]);
            store32(d + 8 * i + 4, low[(two >> 16) & 0xFF] | high[two >> 24]);
        }
        if (width & 1) {
            store32(d + 4 * (width - 1), from_blit_table(low, load16(s + 2 * (width - 1))));
        }
    });
}

void blit_32_to_15(uint8_t* destination, int32_t destination_pitch) {
    blit_32_to_16bit<rgb_to_15>(destination, destination_pitch);
}
void blit_32_to_15_rl(uint8_t* destination, int32_t destination_pitch) {
    blit_32_to_16bit<rgb_to_15_rl>(destination, destination_pitch);
}
void blit_32_to_16(uint8_t* destination, int32_t destination_pitch) {
    blit_32_to_16bit<rgb_to_16>(destination, destination_pitch);
}
void blit_32_to_16_rl(uint8_t* destination, int32_t destination_pitch) {
    blit_32_to_16bit<rgb_to_16_rl>(destination, destination_pitch);
}

// Red high wants the bytes blue, green, red: the pixel's own low three bytes.
void blit_32_to_24(uint8_t* destination, int32_t destination_pitch) {
    blit_32_to_24bit<low24>(destination, destination_pitch);
}
void blit_32_to_24_rl(uint8_t* destination, int32_t destination_pitch) {
    blit_32_to_24bit<reversed24>(destination, destination_pitch);
}

void blit_32_to_32_rl(uint8_t* destination, int32_t destination_pitch) {
    walk_rows(destination, destination_pitch, [](uint8_t* d, const uint8_t* s, int32_t width) {
        for (int32_t x = 0; x < width; ++x) {
            store32(d + 4 * x, swap_red_blue(load32(s + 4 * x)));
        }
    });
}
