// Blitter selection and the RGB565 lookup table.
#include "gfx/blit/blit.h"

#include "gfx/blit/members.h"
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

// [source class][destination][red_low]; null = pair not supported.
using SelectionTable = Blitter[3][DEST_COUNT][2];

const SelectionTable portable_set = {
    {
        {blit_copy, blit_copy},
        {blit_8_to_15, blit_8_to_15_rl},
        {blit_8_to_16, blit_8_to_16_rl},
        {blit_8_to_24, blit_8_to_24_rl},
        {blit_8_to_32, blit_8_to_32_rl},
    },
    {
        {nullptr, nullptr},
        {blit_16_to_15, blit_16_to_15_rl},
        {blit_copy, blit_16_to_16_rl},
        {blit_16_to_24, blit_16_to_24},
        {blit_16_to_32, blit_16_to_32},
    },
    {
        {nullptr, nullptr},
        {blit_32_to_15, blit_32_to_15_rl},
        {blit_32_to_16, blit_32_to_16_rl},
        {blit_32_to_24, blit_32_to_24_rl},
        {blit_copy, blit_32_to_32_rl},
    },
};

const SelectionTable mmx_set = {
    {
        {blit_copy, blit_copy},
        {blit_8_to_15_mmx, blit_8_to_15_rl_mmx},
        {blit_8_to_16_mmx, blit_8_to_16_rl_mmx},
        {blit_8_to_24_mmx, blit_8_to_24_rl_mmx},
        {blit_8_to_32_mmx, blit_8_to_32_rl_mmx},
    },
    {
        {nullptr, nullptr},
        {blit_16_to_15_mmx, blit_16_to_15_rl_mmx},
        {blit_copy, blit_16_to_16_rl_mmx},
        {blit_16_to_24_mmx, blit_16_to_24_mmx},
        {blit_16_to_32_mmx, blit_16_to_32_mmx},
    },
    {
        {nullptr, nullptr},
        {blit_32_to_15_mmx, blit_32_to_15_rl_mmx},
        {blit_32_to_16_mmx, blit_32_to_16_rl_mmx},
        {blit_32_to_24_mmx, blit_32_to_24_rl_mmx},
        {blit_copy, blit_32_to_32_rl_mmx},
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
    const bool use_mmx = (gfx_state->state_flags & STATE_HAS_MMX) != 0 && gfx_state->row_repeat == 1;
    const SelectionTable& set = use_mmx ? mmx_set : portable_set;
    const SourceClass source = source_class(gfx_state->depth);
    const int32_t column = destination_column(destination_bits);
    if (source == SOURCE_NONE || column < 0) {
        return nullptr;
    }
    return set[source][column][red_low != 0 ? 1 : 0];
}
