// Blitter selection and the RGB565 lookup table.
#include "gfx/blit/blit.h"

#include "gfx/blit/members.h"
#include "gfx/image.h"
#include "gfx/state.h"

namespace {

// Source classes of the framebuffer, by depth.
enum SourceClass { SOURCE_NONE = -1, SOURCE_8 = 0, SOURCE_16 = 1, SOURCE_32 = 2 };

// Destination columns of the selection tables.
enum DestinationColumn { DEST_8, DEST_15, DEST_16, DEST_24, DEST_32, DEST_COUNT };

SourceClass source_class(int32_t depth) {
    switch (depth) {
        case 1:
        case 2:
        case 4:
        case 8:
            return SOURCE_8;
        case 15:
        case 16:
            return SOURCE_16;
        case 24:
        case 32:
            return SOURCE_32;
        default:
            return SOURCE_NONE;
    }
}

int32_t destination_column(int32_t destination_bits) {
    switch (destination_bits) {
        case 8:
            return DEST_8;
        case 15:
            return DEST_15;
        case 16:
            return DEST_16;
        case 24:
            return DEST_24;
        case 32:
            return DEST_32;
        default:
            return -1;
    }
}

// The members of one cell, by instruction level: [SIMD_NONE] is the portable member (null = pair
// not supported), [SIMD_MMX] the MMX member, and the wider levels hold the SSE2 and SSSE3
// versions where a cell has one (null = the member of the level below serves).
using Cell = Blitter[SIMD_LEVELS];

// [source class][destination][red_low]
const Cell selection_table[3][DEST_COUNT][2] = {
    {
        {{blit_copy, blit_copy}, {blit_copy, blit_copy}},
        {{blit_8_to_15, blit_8_to_15_mmx, blit_8_to_15_sse2},
         {blit_8_to_15_rl, blit_8_to_15_rl_mmx, blit_8_to_15_rl_sse2}},
        {{blit_8_to_16, blit_8_to_16_mmx, blit_8_to_16_sse2},
         {blit_8_to_16_rl, blit_8_to_16_rl_mmx, blit_8_to_16_rl_sse2}},
        {{blit_8_to_24, blit_8_to_24_mmx, blit_8_to_24_sse2, blit_8_to_24_ssse3},
         {blit_8_to_24_rl, blit_8_to_24_rl_mmx, blit_8_to_24_rl_sse2, blit_8_to_24_rl_ssse3}},
        {{blit_8_to_32, blit_8_to_32_mmx, blit_8_to_32_sse2},
         {blit_8_to_32_rl, blit_8_to_32_rl_mmx, blit_8_to_32_rl_sse2}},
    },
    {
        {{}, {}},
        {{blit_16_to_15, blit_16_to_15_mmx, blit_16_to_15_sse2},
         {blit_16_to_15_rl, blit_16_to_15_rl_mmx, blit_16_to_15_rl_sse2}},
        {{blit_copy, blit_copy}, {blit_16_to_16_rl, blit_16_to_16_rl_mmx, blit_16_to_16_rl_sse2}},
        {{blit_16_to_24, blit_16_to_24_mmx, blit_16_to_24_sse2, blit_16_to_24_ssse3},
         {blit_16_to_24, blit_16_to_24_mmx, blit_16_to_24_rl_sse2, blit_16_to_24_rl_ssse3}},
        {{blit_16_to_32, blit_16_to_32_mmx, blit_16_to_32_sse2},
         {blit_16_to_32, blit_16_to_32_mmx, blit_16_to_32_rl_sse2}},
    },
    {
        {{}, {}},
        {{blit_32_to_15, blit_32_to_15_mmx, blit_32_to_15_sse2},
         {blit_32_to_15_rl, blit_32_to_15_rl_mmx, blit_32_to_15_rl_sse2}},
        {{blit_32_to_16, blit_32_to_16_mmx, blit_32_to_16_sse2},
         {blit_32_to_16_rl, blit_32_to_16_rl_mmx, blit_32_to_16_rl_sse2}},
        {{blit_32_to_24, blit_32_to_24_mmx, blit_32_to_24_sse2, blit_32_to_24_ssse3},
         {blit_32_to_24_rl, blit_32_to_24_rl_mmx, blit_32_to_24_rl_sse2, blit_32_to_24_rl_ssse3}},
        {{blit_copy, blit_copy},
         {blit_32_to_32_rl, blit_32_to_32_rl_mmx, blit_32_to_32_rl_sse2, blit_32_to_32_rl_ssse3}},
    },
};

}  // namespace

void fill_blit_table(uint32_t* table, int32_t red_low) {
    uint32_t* low = table;
    uint32_t* high = table + 256;
    for (uint32_t i = 0; i < 256; ++i) {
        if (red_low) {
            low[i] = ((i & 0x1F) << 19) | ((i & 0xE0) << 5);
            high[i] = ((i & 0x07) << 13) | (i & 0xF8);
        } else {
            low[i] = ((i & 0x1F) << 3) | ((i & 0xE0) << 5);
            high[i] = ((i & 0x07) << 13) | ((i & 0xF8) << 16);
        }
    }
}

Blitter select_blitter(int32_t destination_bits, int32_t red_low) {
    // Without a mode there is neither a table to fill nor a framebuffer to convert.
    if (gfx_state == nullptr) {
        return nullptr;
    }
    if (blit_table != nullptr) {
        fill_blit_table(blit_table, red_low);
    }
    const SourceClass source = source_class(gfx_state->depth);
    const int32_t column = destination_column(destination_bits);
    if (source == SOURCE_NONE || column < 0) {
        return nullptr;
    }
    const Cell& cell = selection_table[source][column][red_low != 0 ? 1 : 0];
    // The vector set (MMX and its wider versions) serves single-scan modes on processors with
    // MMX; within it the processor's level picks the widest member the cell has.
    if ((gfx_state->state_flags & STATE_HAS_MMX) == 0 || gfx_state->row_repeat != 1 || cell[SIMD_NONE] == nullptr) {
        return cell[SIMD_NONE];
    }
    int32_t level = simd_level();
    if (level < SIMD_MMX) {
        level = SIMD_MMX;
    }
    while (cell[level] == nullptr) {
        --level;
    }
    return cell[level];
}
