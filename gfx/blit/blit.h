// Blitters: copy the dirty rows of the visible page into a display surface, converting pixels.
#pragma once

#include <cstdint>

// (destination byte of framebuffer pixel (0, 0), destination pitch in bytes)
using Blitter = void (*)(uint8_t* destination, int32_t destination_pitch);

Blitter select_blitter(int32_t destination_bits, int32_t red_low);
