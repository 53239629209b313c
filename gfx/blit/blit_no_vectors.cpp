// The vector members and primitives on processors without MMX, SSE2 and SSSE3 (WebAssembly):
// the selection never chooses them there, since the processor test finds no vector level; each
// still does its conversion, by the portable member of its cell, so the tables stay whole.
#include <cstring>

#include "gfx/blit/members.h"
#include "gfx/bmp.h"
#include "gfx/image.h"

// Defines a member with the blitter signature that hands destination and pitch unchanged to the
// portable member, which reads the geometry, palette and dirty rows from gfx_state itself, so each
// forwarded member writes the same pixels as its portable cell.
#define TILEVIEW_SAME_AS(member, portable)                         \
    void member(uint8_t* destination, int32_t destination_pitch) { \
        portable(destination, destination_pitch);                  \
    }

// Each MMX cell forwards to the portable member of the same source and destination depth and red
// order.
TILEVIEW_SAME_AS(blit_8_to_15_mmx, blit_8_to_15)
TILEVIEW_SAME_AS(blit_8_to_15_rl_mmx, blit_8_to_15_rl)
TILEVIEW_SAME_AS(blit_8_to_16_mmx, blit_8_to_16)
TILEVIEW_SAME_AS(blit_8_to_16_rl_mmx, blit_8_to_16_rl)
TILEVIEW_SAME_AS(blit_8_to_24_mmx, blit_8_to_24)
TILEVIEW_SAME_AS(blit_8_to_24_rl_mmx, blit_8_to_24_rl)
TILEVIEW_SAME_AS(blit_8_to_32_mmx, blit_8_to_32)
TILEVIEW_SAME_AS(blit_8_to_32_rl_mmx, blit_8_to_32_rl)
TILEVIEW_SAME_AS(blit_16_to_15_mmx, blit_16_to_15)
TILEVIEW_SAME_AS(blit_16_to_15_rl_mmx, blit_16_to_15_rl)
TILEVIEW_SAME_AS(blit_16_to_16_rl_mmx, blit_16_to_16_rl)
TILEVIEW_SAME_AS(blit_16_to_24_mmx, blit_16_to_24)
TILEVIEW_SAME_AS(blit_16_to_32_mmx, blit_16_to_32)
TILEVIEW_SAME_AS(blit_32_to_15_mmx, blit_32_to_15)
TILEVIEW_SAME_AS(blit_32_to_15_rl_mmx, blit_32_to_15_rl)
TILEVIEW_SAME_AS(blit_32_to_16_mmx, blit_32_to_16)
TILEVIEW_SAME_AS(blit_32_to_16_rl_mmx, blit_32_to_16_rl)
TILEVIEW_SAME_AS(blit_32_to_24_mmx, blit_32_to_24)
TILEVIEW_SAME_AS(blit_32_to_24_rl_mmx, blit_32_to_24_rl)
TILEVIEW_SAME_AS(blit_32_to_32_rl_mmx, blit_32_to_32_rl)

TILEVIEW_SAME_AS(blit_8_to_15_sse2, blit_8_to_15)
TILEVIEW_SAME_AS(blit_8_to_15_rl_sse2, blit_8_to_15_rl)
TILEVIEW_SAME_AS(blit_8_to_16_sse2, blit_8_to_16)
TILEVIEW_SAME_AS(blit_8_to_16_rl_sse2, blit_8_to_16_rl)
TILEVIEW_SAME_AS(blit_8_to_24_sse2, blit_8_to_24)
TILEVIEW_SAME_AS(blit_8_to_24_rl_sse2, blit_8_to_24_rl)
TILEVIEW_SAME_AS(blit_8_to_32_sse2, blit_8_to_32)
TILEVIEW_SAME_AS(blit_8_to_32_rl_sse2, blit_8_to_32_rl)
TILEVIEW_SAME_AS(blit_16_to_15_sse2, blit_16_to_15)
TILEVIEW_SAME_AS(blit_16_to_15_rl_sse2, blit_16_to_15_rl)
TILEVIEW_SAME_AS(blit_16_to_16_rl_sse2, blit_16_to_16_rl)
TILEVIEW_SAME_AS(blit_16_to_24_sse2, blit_16_to_24)
TILEVIEW_SAME_AS(blit_16_to_24_rl_sse2, blit_16_to_24)
TILEVIEW_SAME_AS(blit_16_to_32_sse2, blit_16_to_32)
TILEVIEW_SAME_AS(blit_16_to_32_rl_sse2, blit_16_to_32)
TILEVIEW_SAME_AS(blit_32_to_15_sse2, blit_32_to_15)
TILEVIEW_SAME_AS(blit_32_to_15_rl_sse2, blit_32_to_15_rl)
TILEVIEW_SAME_AS(blit_32_to_16_sse2, blit_32_to_16)
TILEVIEW_SAME_AS(blit_32_to_16_rl_sse2, blit_32_to_16_rl)
TILEVIEW_SAME_AS(blit_32_to_24_sse2, blit_32_to_24)
TILEVIEW_SAME_AS(blit_32_to_24_rl_sse2, blit_32_to_24_rl)
TILEVIEW_SAME_AS(blit_32_to_32_rl_sse2, blit_32_to_32_rl)

TILEVIEW_SAME_AS(blit_8_to_24_ssse3, blit_8_to_24)
TILEVIEW_SAME_AS(blit_8_to_24_rl_ssse3, blit_8_to_24_rl)
TILEVIEW_SAME_AS(blit_16_to_24_ssse3, blit_16_to_24)
TILEVIEW_SAME_AS(blit_16_to_24_rl_ssse3, blit_16_to_24)
TILEVIEW_SAME_AS(blit_32_to_24_ssse3, blit_32_to_24)
TILEVIEW_SAME_AS(blit_32_to_24_rl_ssse3, blit_32_to_24_rl)
TILEVIEW_SAME_AS(blit_32_to_32_rl_ssse3, blit_32_to_32_rl)

void* sse2_mem_fill(void* destination, int value, size_t count) {
    // std::memset converts value to unsigned char, writes exactly count bytes and returns
    // destination; a count of zero writes nothing.
    return std::memset(destination, value, count);
}

// Widens count packed 3-byte pixels to 4-byte pixels with a zero top byte; a count of zero or less
// writes nothing.
void ssse3_rgb24_to_32(const uint8_t* source, uint8_t* destination, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        // Converting to size_t before multiplying keeps the offset from overflowing int32_t on
        // long runs.
        const uint8_t* s = source + static_cast<size_t>(i) * 3;
        // Byte 0 lands in bits 0..7; for example, bytes 0x11, 0x22, 0x33 give 0x00332211.
        const uint32_t p = s[0] | (s[1] << 8) | (s[2] << 16);
        // memcpy stores in host byte order and needs no alignment; on a little-endian host the
        // four bytes are s[0], s[1], s[2], 0.
        std::memcpy(destination + static_cast<size_t>(i) * 4, &p, 4);
    }
}
