/// @file
/// Loading Windows and OS/2 bitmaps and raw memory images onto the screen or into an ImageBuffer.
#pragma once

#include <cstdint>
#include <cstdio>

#include "gfx/state.h"

struct StringDesc;

/// Loads a bitmap file (Windows and OS/2 headers; 1, 2, 4, 8, 16, 24 and 32 bits; run-length 4
/// and 8; colour masks; bottom-up or top-down) or a raw memory image (first byte 0xFD or 0xFE)
/// onto the screen's work page or into an image, converting pixels to the current mode's
/// format. A bitmap's palette replaces the first entries of the mode's palette (also for loads
/// into an image). Onto the screen only the top-left part that fits is kept.
/// @param file_name The file name; a temporary is released.
/// @param destination The image, or null for the screen; its header receives the bitmap's width
///        and height, and it must hold 4 + width x height x bytes per pixel bytes (size it with
///        bmp_file_size(), or use load_bmp_bounded()).
/// @return The error number it sets: 0 loaded; 1 no mode set (raw images into an image excepted),
///         or a 16-, 24- or 32-bit file in a mode of one byte per pixel; 2 the file cannot be
///         opened; 3 malformed, truncated (the rows read so far stay) or a form the loader does
///         not read, or an image beyond 4095 x 32767.
int32_t load_bmp(StringDesc* file_name, ImageBuffer* destination);
/// The bitmap decoder of load_bmp() on a file opened for reading, from its current position.
/// @param file The open file (not closed).
/// @param destination The image, or null for the screen.
/// @return 0, 1 or 3 as for load_bmp(); the error number is not set.
int32_t load_bmp_stream(FILE* file, ImageBuffer* destination);

/// load_bmp() into a destination of @p capacity bytes, header included: a file whose image would
/// not fit (4 + width x height x bytes per pixel for a bitmap, the data length for a raw image)
/// fails with error 3 before anything is written.
/// @param file_name The file name; a temporary is released.
/// @param destination The image (null: the screen, where the bound does not apply).
/// @param capacity The destination's size in bytes.
/// @return The error number, as for load_bmp().
int32_t load_bmp_bounded(StringDesc* file_name, ImageBuffer* destination, int32_t capacity);

/// Reads the width and height (rows, whichever their order) of a bitmap file without loading
/// it, for sizing an ImageBuffer (4 + width x height x bytes per pixel bytes). Needs no mode.
/// @param file_name The file name; a temporary is released.
/// @param width Receives the width in pixels.
/// @param height Receives the height in rows.
/// @return 0 (and fills width and height), or the error number (also stored): 2 the file cannot
///         be opened, 3 not a bitmap the loader reads into an ImageBuffer (raw images included,
///         and sizes outside 1..4095 x 0..32767).
int32_t bmp_file_size(StringDesc* file_name, int32_t* width, int32_t* height);

/// Converts 24-bit b, g, r pixels to 0x00RRGGBB, for processors with SSSE3 (the loader chooses it
/// by simd_level()).
/// @param source count x 3 bytes.
/// @param destination count x 4 bytes.
/// @param count Pixels.
void ssse3_rgb24_to_32(const uint8_t* source, uint8_t* destination, int32_t count);
