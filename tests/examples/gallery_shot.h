// The record in which an example built for the gallery hands its visible page to the checker: a
// header, then the page's rows as they lie in memory.
#pragma once

#include <cstdint>

constexpr char GALLERY_SHOT_MAGIC[8] = {'T', 'V', 'S', 'H', 'O', 'T', '1', '\0'};

struct GalleryShotHeader {
    char magic[8];          // GALLERY_SHOT_MAGIC
    int32_t width;          // framebuffer pixels
    int32_t height;         // framebuffer rows
    int32_t depth;          // normalised bits per pixel: 1, 2, 4, 8, 16 or 32
    int32_t row_repeat;     // display rows per framebuffer row
    int32_t pitch;          // bytes per row
    int32_t mode_number;    // 1..21, or -1 for a mode set by size
    int32_t mode_flags;     // the flags the driver started with (MODE_FULLSCREEN...)
    int32_t display_bits;   // the display's bits per pixel while the mode runs
    char driver[16];        // the driver's name
    uint32_t palette[256];  // the active palette: red | green << 8 | blue << 16
};
static_assert(sizeof(GalleryShotHeader) == 8 + 8 * 4 + 16 + 1024);
