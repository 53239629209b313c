// The members of the blitter family: the portable set, the vector set (MMX members and their
// wider SSE2 and SSSE3 versions) and the constants of the MMX members. select_blitter (blit.h)
// chooses among them; tests and benchmarks call them directly.
//
// Every member converts the rows of gfx_state->visible_page whose dirty_lines byte is non-zero
// into the destination: every pixel of such a row, the same pixels in every member of a cell,
// and nothing beyond the row's width pixels (a destination row may be exactly width pixels
// long). A member reads only the bytes of the framebuffer rows it converts.
#pragma once

#include <cstdint>

#include "gfx/blit/blit.h"

// The plain copy: pitch bytes per dirty row, the same in both sets.
void blit_copy(uint8_t* destination, int32_t destination_pitch);

// Portable set (row_repeat honoured: a double-scan mode writes each dirty row twice).
void blit_8_to_15(uint8_t* destination, int32_t destination_pitch);
void blit_8_to_15_rl(uint8_t* destination, int32_t destination_pitch);
void blit_8_to_16(uint8_t* destination, int32_t destination_pitch);
void blit_8_to_16_rl(uint8_t* destination, int32_t destination_pitch);
void blit_8_to_24(uint8_t* destination, int32_t destination_pitch);
void blit_8_to_24_rl(uint8_t* destination, int32_t destination_pitch);
void blit_8_to_32(uint8_t* destination, int32_t destination_pitch);
void blit_8_to_32_rl(uint8_t* destination, int32_t destination_pitch);
void blit_16_to_15(uint8_t* destination, int32_t destination_pitch);
void blit_16_to_15_rl(uint8_t* destination, int32_t destination_pitch);
void blit_16_to_16_rl(uint8_t* destination, int32_t destination_pitch);
void blit_16_to_24(uint8_t* destination, int32_t destination_pitch);
void blit_16_to_32(uint8_t* destination, int32_t destination_pitch);
void blit_32_to_15(uint8_t* destination, int32_t destination_pitch);
void blit_32_to_15_rl(uint8_t* destination, int32_t destination_pitch);
void blit_32_to_16(uint8_t* destination, int32_t destination_pitch);
void blit_32_to_16_rl(uint8_t* destination, int32_t destination_pitch);
void blit_32_to_24(uint8_t* destination, int32_t destination_pitch);
void blit_32_to_24_rl(uint8_t* destination, int32_t destination_pitch);
void blit_32_to_32_rl(uint8_t* destination, int32_t destination_pitch);

// MMX set (single-scan modes only: row_repeat is not consulted).
void blit_8_to_15_mmx(uint8_t* destination, int32_t destination_pitch);
void blit_8_to_15_rl_mmx(uint8_t* destination, int32_t destination_pitch);
void blit_8_to_16_mmx(uint8_t* destination, int32_t destination_pitch);
void blit_8_to_16_rl_mmx(uint8_t* destination, int32_t destination_pitch);
void blit_8_to_24_mmx(uint8_t* destination, int32_t destination_pitch);
void blit_8_to_24_rl_mmx(uint8_t* destination, int32_t destination_pitch);
void blit_8_to_32_mmx(uint8_t* destination, int32_t destination_pitch);
void blit_8_to_32_rl_mmx(uint8_t* destination, int32_t destination_pitch);
void blit_16_to_15_mmx(uint8_t* destination, int32_t destination_pitch);
void blit_16_to_15_rl_mmx(uint8_t* destination, int32_t destination_pitch);
void blit_16_to_16_rl_mmx(uint8_t* destination, int32_t destination_pitch);
void blit_16_to_24_mmx(uint8_t* destination, int32_t destination_pitch);
void blit_16_to_32_mmx(uint8_t* destination, int32_t destination_pitch);
void blit_32_to_15_mmx(uint8_t* destination, int32_t destination_pitch);
void blit_32_to_15_rl_mmx(uint8_t* destination, int32_t destination_pitch);
void blit_32_to_16_mmx(uint8_t* destination, int32_t destination_pitch);
void blit_32_to_16_rl_mmx(uint8_t* destination, int32_t destination_pitch);
void blit_32_to_24_mmx(uint8_t* destination, int32_t destination_pitch);
void blit_32_to_24_rl_mmx(uint8_t* destination, int32_t destination_pitch);
void blit_32_to_32_rl_mmx(uint8_t* destination, int32_t destination_pitch);

// SSE2 versions of the MMX members, for processors that have SSE2 (same selection rule). The
// 16-bit to 24/32-bit conversions compute their colours instead of looking them up in
// blit_table, so they come in both orders.
void blit_8_to_15_sse2(uint8_t* destination, int32_t destination_pitch);
void blit_8_to_15_rl_sse2(uint8_t* destination, int32_t destination_pitch);
void blit_8_to_16_sse2(uint8_t* destination, int32_t destination_pitch);
void blit_8_to_16_rl_sse2(uint8_t* destination, int32_t destination_pitch);
void blit_8_to_24_sse2(uint8_t* destination, int32_t destination_pitch);
void blit_8_to_24_rl_sse2(uint8_t* destination, int32_t destination_pitch);
void blit_8_to_32_sse2(uint8_t* destination, int32_t destination_pitch);
void blit_8_to_32_rl_sse2(uint8_t* destination, int32_t destination_pitch);
void blit_16_to_15_sse2(uint8_t* destination, int32_t destination_pitch);
void blit_16_to_15_rl_sse2(uint8_t* destination, int32_t destination_pitch);
void blit_16_to_16_rl_sse2(uint8_t* destination, int32_t destination_pitch);
void blit_16_to_24_sse2(uint8_t* destination, int32_t destination_pitch);
void blit_16_to_24_rl_sse2(uint8_t* destination, int32_t destination_pitch);
void blit_16_to_32_sse2(uint8_t* destination, int32_t destination_pitch);
void blit_16_to_32_rl_sse2(uint8_t* destination, int32_t destination_pitch);
void blit_32_to_15_sse2(uint8_t* destination, int32_t destination_pitch);
void blit_32_to_15_rl_sse2(uint8_t* destination, int32_t destination_pitch);
void blit_32_to_16_sse2(uint8_t* destination, int32_t destination_pitch);
void blit_32_to_16_rl_sse2(uint8_t* destination, int32_t destination_pitch);
void blit_32_to_24_sse2(uint8_t* destination, int32_t destination_pitch);
void blit_32_to_24_rl_sse2(uint8_t* destination, int32_t destination_pitch);
void blit_32_to_32_rl_sse2(uint8_t* destination, int32_t destination_pitch);

// SSSE3 versions, where its byte shuffle helps: packing 32-bit colours into 24-bit pixels and
// exchanging red and blue.
void blit_8_to_24_ssse3(uint8_t* destination, int32_t destination_pitch);
void blit_8_to_24_rl_ssse3(uint8_t* destination, int32_t destination_pitch);
void blit_16_to_24_ssse3(uint8_t* destination, int32_t destination_pitch);
void blit_16_to_24_rl_ssse3(uint8_t* destination, int32_t destination_pitch);
void blit_32_to_24_ssse3(uint8_t* destination, int32_t destination_pitch);
void blit_32_to_24_rl_ssse3(uint8_t* destination, int32_t destination_pitch);
void blit_32_to_32_rl_ssse3(uint8_t* destination, int32_t destination_pitch);

// The constants of the MMX members: 16- or 32-bit patterns repeated across 64 bits.
struct alignas(8) MmxBlitConstants {
    uint64_t mmx_blue565;            // blue field of four RGB565 pixels
    uint64_t mmx_green565_top5;      // top five bits of the RGB565 green field
    uint64_t mmx_red_green565_top;   // RGB565 red field and top five green bits
    uint64_t mmx_green565;           // RGB565 green field
    uint64_t mmx_rb_top5;            // top five bits of bytes 0 and 2 of each 32-bit pixel
    uint64_t mmx_mul555_low_first;   // multiply-add factors 1 (byte 0), 1024 (byte 2)
    uint64_t mmx_mul555_high_first;  // factors 1024 (byte 0), 1 (byte 2)
    uint64_t mmx_green_top5;         // top five green bits of each 32-bit pixel
    uint64_t mmx_rb_top5_565;        // as mmx_rb_top5, used with the 565 factors
    uint64_t mmx_mul565_low_first;   // factors 1 (byte 0), 2048 (byte 2)
    uint64_t mmx_mul565_high_first;  // factors 2048 (byte 0), 1 (byte 2)
    uint64_t mmx_green_top6;         // top six green bits of each 32-bit pixel
    uint64_t mmx_byte1;              // byte 1 of each 32-bit pixel
    uint64_t mmx_byte2;              // byte 2 of each 32-bit pixel
};
extern const MmxBlitConstants mmx_blit_constants;

// Fills blit_table for the given order (red_low zero: 0x00RRGGBB results, else 0x00BBGGRR).
void fill_blit_table(uint32_t* table, int32_t red_low);
