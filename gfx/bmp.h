// Loading Windows and OS/2 bitmaps and raw memory images onto the screen or into an ImageBuffer.
#pragma once

#include <cstdint>
#include <cstdio>

#include "gfx/state.h"

struct StringDesc;

int32_t load_bmp(StringDesc* file_name, ImageBuffer* destination);
int32_t load_bmp_stream(FILE* file, ImageBuffer* destination);

// load_bmp into a destination of `capacity` bytes (header included): a file whose image would
// not fit (4 + width x height x bytes per pixel for a bitmap, the data length for a raw image)
// fails with error 3 before anything is written.
int32_t load_bmp_bounded(StringDesc* file_name, ImageBuffer* destination, int32_t capacity);

// Reads the width and height (rows, whichever their order) of a bitmap file without loading
// it, for sizing an ImageBuffer (4 + width x height x bytes per pixel bytes). Returns 0 and
// fills width and height, or the error number (also stored): 2 the file cannot be opened, 3 not
// a bitmap the loader reads into an ImageBuffer (raw images included, and sizes outside
// 1..4095 x 0..32767). Needs no mode; releases file_name when it is a temporary.
int32_t bmp_file_size(StringDesc* file_name, int32_t* width, int32_t* height);

// 24-bit b, g, r pixels to 0x00RRGGBB, for processors with SSSE3 (the loader chooses it by
// simd_level).
void ssse3_rgb24_to_32(const uint8_t* source, uint8_t* destination, int32_t count);
