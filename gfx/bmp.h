// Loading Windows bitmaps and raw memory images onto the screen or into an ImageBuffer.
#pragma once

#include <cstdint>
#include <cstdio>

#include "gfx/state.h"

struct StringDesc;

int32_t load_bmp(StringDesc* file_name, ImageBuffer* destination);
int32_t load_bmp_stream(FILE* file, ImageBuffer* destination);
