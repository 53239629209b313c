/// @file
/// Blitters: copy the dirty rows of the visible page into a display surface, converting pixels.
#pragma once

#include <cstdint>

/// Copies the rows of the visible page whose `dirty_lines` byte is set into a surface, converting
/// each pixel to the surface's format (the rows are not marked clean; the caller does that).
/// Arguments: the surface byte that receives framebuffer pixel (0, 0), and the surface's pitch in
/// bytes.
using Blitter = void (*)(uint8_t* destination, int32_t destination_pitch);

/// Chooses the blitter from the current mode's framebuffer format into a surface format, the
/// widest vector version the processor has, and fills the mode's 16-bit lookup table for it.
/// @param destination_bits The surface's bits per pixel: 8 (palette indices, copied), 15, 16,
///        24 or 32.
/// @param red_low 0 for red in the high field (0x00RRGGBB, 5-6-5), non-zero for red in the low one.
/// @return The blitter, or null without a mode or for a format pair that has none.
Blitter select_blitter(int32_t destination_bits, int32_t red_low);
