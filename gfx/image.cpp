// Placeholder until the pixel primitives land: only the routine pointers exist.
#include "gfx/image.h"

#include <cstring>

MemCopyFn mem_copy = std::memcpy;
MemFillFn mem_fill = std::memset;
PutPixelFn put_pixel = nullptr;
GetPixelFn get_pixel = nullptr;
FillPixelsFn fill_pixels = nullptr;
CopyPixelsFn copy_pixels = nullptr;

void set_target(ImageBuffer*) {}
void select_primitives() {}
